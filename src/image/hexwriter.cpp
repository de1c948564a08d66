// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexwriter.h"

#include <QFile>
#include <QSaveFile>

namespace {

const int recordSize = 32;
const int segmentSize = 0x10000;

// Appends bytes as upper-case hexadecimal digits and keeps the record's checksum.
class RecordText
{
public:
    explicit RecordText(QByteArray &out) : out(out) {}

    void open(int type, int count, int address)
    {
        sum = 0;
        out.append(':');
        appendByte(count);
        appendByte(address >> 8);
        appendByte(address & 0xFF);
        appendByte(type);
    }
    void appendByte(int value)
    {
        static const char digits[] = "0123456789ABCDEF";
        value &= 0xFF;
        sum += value;
        out.append(digits[value >> 4]);
        out.append(digits[value & 0x0F]);
    }
    void close()
    {
        appendByte(-sum);
        out.append('\n');
    }

private:
    QByteArray &out;
    int sum = 0;
};

void appendSegmentRecord(RecordText &record, int segment)
{
    record.open(2, 2, 0);
    record.appendByte(segment >> 8);
    record.appendByte(segment);
    record.close();
}

} // namespace

int encodeHex(const unsigned char *data, int length, QByteArray &out)
{
    out.clear();
    const int records = length > 0 ? (length + recordSize - 1) / recordSize : 0;
    out.reserve(15 + records * (11 + 2 * recordSize + 1) + (length / segmentSize) * 15 + 12);
    RecordText record(out);
    appendSegmentRecord(record, 0);
    for (int offset = 0; offset < length; offset += recordSize) {
        if (offset > 0 && offset % segmentSize == 0)
            appendSegmentRecord(record, offset / segmentSize * 0x1000);
        const int count = qMin(recordSize, length - offset);
        record.open(0, count, offset % segmentSize);
        for (int k = 0; k < count; ++k)
            record.appendByte(data[offset + k]);
        record.close();
    }
    out.append(":00000001FF\n");
    return 1;
}

int writeHexFile(const char *path, const unsigned char *data, int length)
{
    QByteArray text;
    encodeHex(data, length, text);
    QSaveFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return -1;
    }
    if (!file.commit())
        return -1;
    return text.size();
}
