// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexreader.h"

#include <QFile>

#include <cstring>

namespace {

int hexDigitValue(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u & 0x0F) + (static_cast<unsigned char>(u - 0x30) > 9 ? 9 : 0);
}

bool isAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

enum RecordType {
    DataRecord = 0,
    EndOfFileRecord = 1,
    SegmentAddressRecord = 2,
    LinearAddressRecord = 4,
    LastRecordType = 5
};

// The characters of a record from ':' on, with the line end (LF, a CR before
// it, or a NUL inside the line) already cut off.
struct Record {
    const char *text;
    int length;

    int byteAt(int index) const { return hexPairValue(text[1 + 2 * index], text[2 + 2 * index]); }
    // The record's bytes, from the count to the checksum, add up to 0 modulo 256.
    bool checksumMatches(int byteCount) const
    {
        int sum = 0;
        for (int i = 0; i < byteCount; ++i)
            sum += byteAt(i);
        return (sum & 0xFF) == 0;
    }
};

// Length of the line up to its first NUL, without a CR that ends it.
int recordLength(const char *line, int length)
{
    const void *nul = std::memchr(line, '\0', static_cast<size_t>(length));
    if (nul)
        length = static_cast<int>(static_cast<const char *>(nul) - line);
    if (length > 0 && line[length - 1] == '\r')
        --length;
    return length;
}

} // namespace

int hexPairValue(char high, char low)
{
    return 16 * hexDigitValue(high) + hexDigitValue(low);
}

void splitText(const QByteArray &text, const QByteArray &delimiters, QList<QByteArray> &pieces)
{
    bool isDelimiter[256] = {};
    for (const char c : delimiters)
        isDelimiter[static_cast<unsigned char>(c)] = true;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!isDelimiter[static_cast<unsigned char>(text.at(i))])
            continue;
        if (i > start)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
    }
    pieces.append(text.mid(start));
}

int parseHex(const QByteArray &text, unsigned char *buffer, int capacity, int *errorLine,
             HexForeignLines foreignLines, MemoryStretches *named, int *endRecordLine)
{
    if (endRecordLine)
        *endRecordLine = 0;
    MemoryStretches records;
    qint64 highest = -1;
    qint64 base = 0;
    const char *const end = text.constData() + text.size();
    int lineNumber = 0;
    bool sawRecord = false;
    const bool refuseForeign = foreignLines == HexForeignLines::Refused;
    auto corruptAt = [errorLine](int line) {
        if (errorLine)
            *errorLine = line;
        return HexCorruptRecord;
    };
    // Lines are walked in place: a raw binary file may hold millions of them.
    for (const char *line = text.constData(); line < end;) {
        const char *lineFeed =
            static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        const char *next = lineFeed ? lineFeed + 1 : end;
        ++lineNumber;
        const int lineLength = static_cast<int>((lineFeed ? lineFeed : end) - line);
        // Nothing but its end (LF, CR LF): a NUL cuts a record short, but a
        // line that holds one is not empty.
        const bool empty = lineLength == 0 || (lineLength == 1 && line[0] == '\r');
        const Record record{line, recordLength(line, lineLength)};
        line = next;

        // Positions 1 and 2 must be alphanumeric and the type field present.
        if (record.length < 9 || record.text[0] != ':' || !isAlphanumeric(record.text[1]) ||
            !isAlphanumeric(record.text[2])) {
            if (refuseForeign && !empty)
                return corruptAt(lineNumber);
            continue;
        }
        const int type = record.byteAt(3);
        const int count = record.byteAt(0);
        // count, two address bytes, type, data, checksum: two characters each after ':'.
        const int recordBytes = count + 5;
        const bool valid = record.length >= 1 + 2 * recordBytes && record.checksumMatches(recordBytes);
        if (type != DataRecord && type != SegmentAddressRecord && type != LinearAddressRecord) {
            const bool known = valid && type <= LastRecordType;
            if (refuseForeign && !known)
                return corruptAt(lineNumber);
            sawRecord = sawRecord || known;
            if (known && type == EndOfFileRecord && endRecordLine && *endRecordLine == 0)
                *endRecordLine = lineNumber;
            continue;
        }
        if (!valid || (type != DataRecord && count != 2))
            return corruptAt(lineNumber);
        sawRecord = true;
        const qint64 start = base + 256 * record.byteAt(1) + record.byteAt(2);
        switch (type) {
        case DataRecord:
            if (count == 0)
                break;
            if (start + count > capacity)
                return HexTooLarge;
            for (int k = 0; k < count; ++k)
                buffer[start + k] = static_cast<unsigned char>(record.byteAt(4 + k));
            highest = qMax(highest, start + count - 1);
            if (named)
                records.append({int(start), count});
            break;
        case SegmentAddressRecord:
            base = (256 * record.byteAt(4) + record.byteAt(5)) * qint64(16);
            break;
        case LinearAddressRecord:
            base = (256 * record.byteAt(4) + record.byteAt(5)) * qint64(65536);
            break;
        }
    }
    if (named)
        *named = joinedStretches(records);
    if (highest < 0)
        return sawRecord ? HexNoData : HexNoImage;
    return static_cast<int>(highest + 1);
}

int readHexFile(const char *path, unsigned char *buffer, int capacity, int *errorLine)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return HexOpenError;
    const QByteArray text = file.readAll();
    file.close();
    std::memset(buffer, 0, static_cast<size_t>(qMax(capacity, 0)));
    return parseHex(text, buffer, capacity, errorLine);
}
