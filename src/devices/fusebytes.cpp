// SPDX-License-Identifier: GPL-3.0-or-later
#include "fusebytes.h"

#include "messages.h"

DeviceCatalogue::FuseBits fuseBitsOf(const unsigned char fuses[3])
{
    DeviceCatalogue::FuseBits bits{};
    for (int i = 0; i < 24; ++i)
        bits[size_t(i)] = (fuses[i / 8] >> (i % 8)) & 1;
    return bits;
}

void fuseBytesOf(const DeviceCatalogue::FuseBits &bits, unsigned char fuses[3])
{
    for (int g = 0; g < 3; ++g) {
        unsigned char byte = 0;
        for (int b = 0; b < 8; ++b) {
            if (bits[size_t(g * 8 + b)])
                byte |= static_cast<unsigned char>(1u << b);
        }
        fuses[g] = byte;
    }
}

QString fuseGroupName(int group)
{
    static const char *const names[3] = {QT_TRANSLATE_NOOP("Messages", "tr_fuse_low"),
                                         QT_TRANSLATE_NOOP("Messages", "tr_fuse_high"),
                                         QT_TRANSLATE_NOOP("Messages", "tr_fuse_extended")};
    return Messages::tr(names[group]);
}

QStringList fuseReadBackErrors(const unsigned char written[3], const unsigned char read[3],
                               const QVector<int> &groups)
{
    auto hex = [](unsigned char value) { return QString::asprintf("%02X", value); };
    QStringList lines;
    for (int g : groups) {
        if (written[g] == read[g])
            continue;
        lines << Messages::tr("tr_err_fusereadback").arg(fuseGroupName(g), hex(written[g]), hex(read[g]));
    }
    return lines;
}
