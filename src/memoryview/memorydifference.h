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
// address order; compared as compareImage() does (a position beyond the end of
// read compares as 0, bytes read beyond the end of reference are not compared).
MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference);
// The same over the positions the stretches name only.
MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference,
                                    const MemoryStretches &named);
