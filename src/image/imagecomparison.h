// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorystretch.h"

#include <QByteArray>
#include <QVector>

// One byte that a verification read differently from the image.
struct MemoryDifference {
    int address = 0;
    quint8 read = 0;
    quint8 expected = 0;

    bool operator==(const MemoryDifference &other) const
    {
        return address == other.address && read == other.read && expected == other.expected;
    }
};
using MemoryDifferences = QVector<MemoryDifference>;

// Every position of reference whose byte read at the same address differs, in
// address order; a position beyond the end of read compares as 0, bytes read
// beyond the end of reference are not compared.
MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference);
// The same over the positions the stretches name only (the bytes an image
// file gave; the others were never the file's to say).
MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference,
                                    const MemoryStretches &named);

// Where the bytes read back from a memory differ from the image written.
struct ImageComparison {
    int differences = 0;   // positions of the image whose byte differs
    int firstAddress = -1; // the first of them, -1 when none
    int readByte = 0;      // what was read there (0 beyond the bytes read)
    int expectedByte = 0;  // what the image holds there

    bool matches() const { return differences == 0; }
};

// memoryDifferences() summed up: how many, and the first.
ImageComparison compareImage(const QByteArray &read, const QByteArray &reference,
                             const MemoryStretches &named);
