#include "imagecomparison.h"

ImageComparison compareImage(const QByteArray &read, const QByteArray &reference)
{
    ImageComparison result;
    for (int i = 0; i < reference.size(); ++i) {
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
    return result;
}
