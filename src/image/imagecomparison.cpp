// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagecomparison.h"

MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference)
{
    return memoryDifferences(read, reference, wholeImage(reference.size()));
}

MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference,
                                    const MemoryStretches &named)
{
    MemoryDifferences differences;
    for (const MemoryStretch &s : joinedStretches(named)) {
        for (int i = qMax(s.start, 0); i < qMin(s.end(), reference.size()); ++i) {
            const char byte = i < read.size() ? read.at(i) : '\0';
            if (byte != reference.at(i))
                differences.append({i, quint8(byte), quint8(reference.at(i))});
        }
    }
    return differences;
}

ImageComparison compareImage(const QByteArray &read, const QByteArray &reference,
                             const MemoryStretches &named)
{
    const MemoryDifferences differences = memoryDifferences(read, reference, named);
    ImageComparison result;
    result.differences = differences.size();
    if (!differences.isEmpty()) {
        result.firstAddress = differences.first().address;
        result.readByte = differences.first().read;
        result.expectedByte = differences.first().expected;
    }
    return result;
}
