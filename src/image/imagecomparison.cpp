#include "imagecomparison.h"

ImageComparison compareImage(const QByteArray &read, const QByteArray &reference)
{
    return compareImage(read, reference, wholeImage(reference.size()));
}

ImageComparison compareImage(const QByteArray &read, const QByteArray &reference, const MemoryStretches &named)
{
    ImageComparison result;
    for (const MemoryStretch &s : named) {
        for (int i = qMax(s.start, 0); i < qMin(s.end(), reference.size()); ++i) {
            const char byte = i < read.size() ? read.at(i) : '\0';
            if (byte == reference.at(i))
                continue;
            if (result.firstAddress < 0) {
                result.firstAddress = i;
                result.readByte = quint8(byte);
                result.expectedByte = quint8(reference.at(i));
            }
            ++result.differences;
        }
    }
    return result;
}
