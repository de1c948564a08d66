// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorystretch.h"

#include <QByteArray>

// Results of parseSrec besides the image length n > 0.
enum SrecReadResult {
    SrecTooLarge = -2,      // a data record reaches the capacity or beyond
    SrecCorruptRecord = -3, // a line that is not a valid record, or a count record that disagrees
    SrecNoData = -4,        // valid records but no data byte
    SrecNoEndRecord = -5    // no end (S7, S8, S9) nor count record (S5, S6): the file was cut short
};

// Whether the first line that is not empty is a Motorola S-record: 'S', a
// record type digit, then hexadecimal digits only.
bool startsWithSrecord(const QByteArray &text);

// Reads Motorola S-records into buffer (not cleared first): S0 header, S1,
// S2 and S3 data with 16, 24 and 32-bit addresses, S5 and S6 counts of the
// data records before them, S7, S8 and S9 end records. Every line but empty
// ones must be a record with its checksum. On SrecCorruptRecord and
// SrecNoEndRecord, *errorLine receives the 1-based line of the faulty record
// or the last line read. named receives the addresses the data records named.
int parseSrec(const QByteArray &text, unsigned char *buffer, int capacity, int *errorLine,
              MemoryStretches *named = nullptr);
