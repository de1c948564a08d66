// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte chooses the flash capacity (1 to 65536 bytes), the rest is
// the file. Every offset and size comes from the file: AddressSanitizer
// reports any read outside it.
#include "elfreader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int capacity = 1 << (data[0] % 17);
    // A copy of exactly the file's bytes, so that a read past them is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    ElfImage image;
    QString problem;
    const ElfReadResult result = readElf(bytes, capacity, &image, &problem);
    if (result == ElfReadResult::Read &&
        (image.flash.size() > capacity || image.eeprom.size() > 0x10000 || image.fuses.size() > 3 ||
         image.lock.size() > 1 || image.signature.size() > 3))
        __builtin_trap();
    if (result != ElfReadResult::Read && problem.isEmpty())
        __builtin_trap();
    return 0;
}
