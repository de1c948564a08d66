// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the input as a device catalogue and runs every lookup over what it
// lists, with fuse bits taken from the input's length.
#include "devicecatalogue.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    DeviceCatalogue catalogue;
    if (!catalogue.load(&buffer))
        return 0;

    DeviceCatalogue::FuseBits bits{};
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = ((size * 2654435761u) >> i) & 1;

    QStringList signatures = {QString()};
    const QStringList list = catalogue.deviceList();
    for (int i = 1; i < list.size(); i += 2)
        signatures << list.at(i);
    for (const QString &signature : signatures) {
        DeviceInfo info;
        // A found device may carry another element's data: its own are looked
        // up again by name, and the first element of that name supplies them.
        if (!catalogue.findBySignature(signature, &info) && info != DeviceInfo())
            __builtin_trap();
        QString message;
        const int verdict = catalogue.checkFuses(signature, bits, &message);
        if (verdict < -1 || verdict > 1)
            __builtin_trap();
    }
    return 0;
}
