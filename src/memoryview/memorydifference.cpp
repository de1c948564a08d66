#include "memorydifference.h"

MemoryDifferences memoryDifferences(const QByteArray &read, const QByteArray &reference)
{
    MemoryDifferences differences;
    for (int i = 0; i < reference.size(); ++i) {
        const char byte = i < read.size() ? read.at(i) : '\0';
        if (byte != reference.at(i))
            differences.append({i, quint8(byte), quint8(reference.at(i))});
    }
    return differences;
}
