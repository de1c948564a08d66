// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte chooses the capacity (1 to 65536 bytes), the rest is the
// file text. The buffer is exactly capacity bytes long, so AddressSanitizer
// reports any store at or past the capacity.
#include "srecreader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int capacity = 1 << (data[0] % 17);
    std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
    const QByteArray text(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    int errorLine = 0;
    MemoryStretches named;
    const int result = parseSrec(text, buffer.data(), capacity, &errorLine, &named);
    if (result > capacity || result < SrecNoEndRecord || result == -1 || result == 0)
        __builtin_trap();
    if ((result == SrecCorruptRecord || result == SrecNoEndRecord) &&
        (errorLine < 1 || errorLine > text.count('\n') + 1))
        __builtin_trap();
    if (result > 0 && (named.isEmpty() || named.last().end() != result))
        __builtin_trap();
    return 0;
}
