// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Encodes an image as Motorola S-records into out (cleared first): an S0
// header, data records of 32 bytes (the last one shorter) with 16-bit
// addresses (S1) for images up to 64 KiB and 24-bit ones (S2) above, the
// count of data records (S5), and the end record (S9 after S1, S8 after S2);
// upper-case digits, each line ending in a single LF.
void encodeSrec(const QByteArray &image, QByteArray &out);
