// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte chooses the capacity (1 to 65536 bytes), the rest is the file
// text. The buffer is exactly capacity bytes long, so AddressSanitizer reports
// any store at or past the capacity.
#include "hexreader.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int capacity = 1 << (data[0] % 17);
    std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
    const QByteArray text(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    int errorLine = 0;
    const int result = parseHex(text, buffer.data(), capacity, &errorLine);
    if (result > capacity || result < HexNoData || result == HexOpenError)
        __builtin_trap();
    if (result == HexCorruptRecord && (errorLine < 1 || errorLine > text.count('\n') + 1))
        __builtin_trap();

    // Refusing the lines that are not records only ever turns the result into
    // a corrupt record, at that line or earlier; an image it does give is the same.
    std::vector<unsigned char> strictBuffer(static_cast<size_t>(capacity));
    int strictLine = 0;
    const int strict = parseHex(text, strictBuffer.data(), capacity, &strictLine, HexForeignLines::Refused);
    if (strict != result && strict != HexCorruptRecord)
        __builtin_trap();
    if (strict > 0 && strictBuffer != buffer)
        __builtin_trap();
    if (strict == HexCorruptRecord && result == HexCorruptRecord && strictLine > errorLine)
        __builtin_trap();

    QList<QByteArray> pieces;
    splitText(text, QByteArray(":\n", 2), pieces);
    if (pieces.isEmpty())
        __builtin_trap();
    return 0;
}
