// SPDX-License-Identifier: GPL-3.0-or-later
#include "srecreader.h"

#include <cstring>

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A line without its end (LF, a CR before it).
struct Line {
    const char *text;
    int length;
};

// Whether the line is 'S', a type digit and hexadecimal digits.
bool looksLikeRecord(const Line &line)
{
    if (line.length < 4 || line.text[0] != 'S' || line.text[1] < '0' || line.text[1] > '9')
        return false;
    for (int i = 2; i < line.length; ++i) {
        if (digitValue(line.text[i]) < 0)
            return false;
    }
    return true;
}

// Calls visit(line, number) for each line; stops when it returns false.
template <typename Visit> void forEachLine(const QByteArray &text, Visit visit)
{
    const char *const end = text.constData() + text.size();
    int number = 0;
    for (const char *start = text.constData(); start < end;) {
        const char *lineFeed =
            static_cast<const char *>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
        int length = int((lineFeed ? lineFeed : end) - start);
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (!visit(Line{start, length}, ++number))
            return;
        start = lineFeed ? lineFeed + 1 : end;
    }
}

// Address bytes of each record type (S0 to S9; S4 is reserved).
const int addressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

} // namespace

bool startsWithSrecord(const QByteArray &text)
{
    bool found = false;
    forEachLine(text, [&found](const Line &line, int) {
        if (line.length == 0)
            return true;
        found = looksLikeRecord(line);
        return false;
    });
    return found;
}

int parseSrec(const QByteArray &text, unsigned char *buffer, int capacity, int *errorLine,
              MemoryStretches *named)
{
    MemoryStretches records;
    qint64 highest = -1;
    qint64 dataRecords = 0;
    int lastLine = 0;
    bool ended = false;
    int result = 0;
    forEachLine(text, [&](const Line &line, int number) {
        if (line.length == 0)
            return true;
        lastLine = number;
        const int type = looksLikeRecord(line) ? line.text[1] - '0' : 4;
        const int count = type != 4 ? 16 * digitValue(line.text[2]) + digitValue(line.text[3]) : 0;
        // The count covers the address, the data and the checksum.
        const int size = addressBytes[type] + 1;
        if (type == 4 || line.length != 4 + 2 * count || count < size) {
            result = SrecCorruptRecord;
            return false;
        }
        auto byteAt = [&line](int index) {
            return 16 * digitValue(line.text[2 + 2 * index]) + digitValue(line.text[3 + 2 * index]);
        };
        int sum = 0;
        for (int i = 0; i <= count; ++i)
            sum += byteAt(i);
        // The checksum makes the bytes from the count on add up to 0xFF.
        if ((sum & 0xFF) != 0xFF) {
            result = SrecCorruptRecord;
            return false;
        }
        qint64 address = 0;
        for (int i = 0; i < addressBytes[type]; ++i)
            address = address * 256 + byteAt(1 + i);
        const int dataBytes = count - size;
        switch (type) {
        case 1:
        case 2:
        case 3:
            ++dataRecords;
            if (dataBytes == 0)
                break;
            if (address + dataBytes > capacity) {
                result = SrecTooLarge;
                return false;
            }
            for (int k = 0; k < dataBytes; ++k)
                buffer[address + k] = static_cast<unsigned char>(byteAt(1 + addressBytes[type] + k));
            highest = qMax(highest, address + dataBytes - 1);
            records.append({int(address), dataBytes});
            break;
        case 5:
        case 6:
            if (address != (dataRecords & (type == 5 ? 0xFFFF : 0xFFFFFF))) {
                result = SrecCorruptRecord;
                return false;
            }
            // Tools that know no start address end the file with the count.
            ended = true;
            break;
        case 7:
        case 8:
        case 9:
            ended = true;
            break;
        default:
            break;
        }
        return true;
    });
    // A file of blank lines holds no record at all, not a cut one.
    if (result == 0 && !ended)
        result = lastLine == 0 ? SrecNoData : SrecNoEndRecord;
    if (result != 0) {
        if (errorLine)
            *errorLine = lastLine;
        return result;
    }
    if (named)
        *named = joinedStretches(records);
    return highest < 0 ? SrecNoData : int(highest + 1);
}
