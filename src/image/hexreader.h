// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorystretch.h"

#include <QByteArray>
#include <QList>

// Results of readHexFile and parseHex besides the image length n > 0.
enum HexReadResult {
    HexNoImage = 0,        // no accepted data record: the caller takes the file as raw binary
    HexOpenError = -1,     // the file cannot be opened for reading
    HexTooLarge = -2,      // a data record reaches the capacity or beyond: the image does not fit
    HexCorruptRecord = -3, // a record with a wrong checksum or too short for its byte count, or
                           // with HexForeignLines::Refused any line that is not a valid record
    HexNoData = -4         // valid records but no data byte: an empty image, never raw binary
};

// How parseHex takes a line that is not a valid record (types 00 to 05, full
// length, matching checksum).
enum class HexForeignLines {
    Skipped, // text around the records; with no record at all, HexNoImage
    Refused  // HexCorruptRecord at the first such line; only empty lines pass
};

// Reads an Intel HEX file (records 00, 02 and 04; others are ignored) into buffer, which is first
// cleared to 0x00 over its capacity. Returns the image length n > 0 or one of
// HexReadResult. On HexCorruptRecord, *errorLine (when given) receives the
// 1-based line number of the faulty record. path is in the local 8-bit encoding.
int readHexFile(const char *path, unsigned char *buffer, int capacity, int *errorLine = nullptr);

// As readHexFile on the text of a whole file; does not clear the buffer.
// Never reads past the end of a line nor writes at or past the capacity.
// named, when given, receives the addresses the data records named, in
// address order with touching stretches joined. endRecordLine, when given,
// receives the 1-based line of the first end-of-file record (type 01), 0
// when the file has none.
int parseHex(const QByteArray &text, unsigned char *buffer, int capacity, int *errorLine = nullptr,
             HexForeignLines foreignLines = HexForeignLines::Skipped, MemoryStretches *named = nullptr,
             int *endRecordLine = nullptr);

// The byte value of two hexadecimal digit characters. Every character has a
// value: (c & 0x0F), plus 9 for anything that is not a decimal digit.
int hexPairValue(char high, char low);

// Splits text at every character of delimiters. Empty pieces between two
// delimiters are dropped; the piece after the last delimiter is always appended.
void splitText(const QByteArray &text, const QByteArray &delimiters, QList<QByteArray> &pieces);
