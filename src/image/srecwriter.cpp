// SPDX-License-Identifier: GPL-3.0-or-later
#include "srecwriter.h"

namespace {

const int recordSize = 32;

// One record: type, address of addressBytes bytes, data; the count and the
// checksum are worked out here.
void appendRecord(QByteArray &out, int type, int addressBytes, qint64 address, const char *data, int length)
{
    static const char digits[] = "0123456789ABCDEF";
    int sum = 0;
    auto appendByte = [&](int value) {
        value &= 0xFF;
        sum += value;
        out.append(digits[value >> 4]);
        out.append(digits[value & 0x0F]);
    };
    out.append('S');
    out.append(char('0' + type));
    appendByte(addressBytes + length + 1);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8)
        appendByte(int(address >> shift));
    for (int i = 0; i < length; ++i)
        appendByte(data[i]);
    appendByte(~sum);
    out.append('\n');
}

} // namespace

void encodeSrec(const QByteArray &image, QByteArray &out)
{
    out.clear();
    const int length = image.size();
    const bool wide = length > 0x10000;
    const int addressBytes = wide ? 3 : 2;
    const int records = (length + recordSize - 1) / recordSize;
    out.reserve(20 + records * (12 + 2 * recordSize) + 24);
    static const char header[] = "KIPLO";
    appendRecord(out, 0, 2, 0, header, int(sizeof header) - 1);
    for (int offset = 0; offset < length; offset += recordSize)
        appendRecord(out, wide ? 2 : 1, addressBytes, offset, image.constData() + offset,
                     qMin(recordSize, length - offset));
    if (records <= 0xFFFF)
        appendRecord(out, 5, 2, records, nullptr, 0);
    else
        appendRecord(out, 6, 3, records, nullptr, 0);
    appendRecord(out, wide ? 8 : 9, addressBytes, 0, nullptr, 0);
}
