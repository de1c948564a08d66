// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Encodes an image as Intel HEX into out (cleared first): a segment record
// for segment 0, data records of 32 bytes (the last one shorter), a segment
// record at each further 64 KiB boundary, and the end-of-file record; upper-case
// digits, each line ending in a single LF. Always returns 1.
int encodeHex(const unsigned char *data, int length, QByteArray &out);

// Writes the image as Intel HEX to path (local 8-bit encoding). The target is
// replaced only once the whole text is written, so an existing file is never
// left half written. Returns the number of characters written, or -1.
int writeHexFile(const char *path, const unsigned char *data, int length);
