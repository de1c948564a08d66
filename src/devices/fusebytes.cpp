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

QString fuseGroupName(int group)
{
    static const char *const names[3] = {QT_TRANSLATE_NOOP("Messages", "tr_fuse_low"),
                                         QT_TRANSLATE_NOOP("Messages", "tr_fuse_high"),
                                         QT_TRANSLATE_NOOP("Messages", "tr_fuse_extended")};
    return Messages::tr(names[group]);
}

QString fuseByteName(const DeviceInfo &device, int index)
{
    if (device.programmingInterface == DeviceInfo::Interface::Updi)
        return index >= 0 && index < device.configBytes.size() ? device.configBytes.at(index).name
                                                               : QString();
    return index >= 0 && index < DeviceInfo::FuseGroupCount ? fuseGroupName(index) : QString();
}

QVector<int> fuseByteIndexes(const DeviceInfo &device)
{
    if (device.programmingInterface != DeviceInfo::Interface::Updi)
        return device.fuseGroups;
    QVector<int> indexes;
    for (int i = 0; i < device.configBytes.size(); ++i)
        indexes << i;
    return indexes;
}

QStringList fuseReadBackErrors(const DeviceInfo &device, const QByteArray &written, const QByteArray &read)
{
    auto hex = [](char value) { return QString::asprintf("%02X", uchar(value)); };
    QStringList lines;
    for (int i : fuseByteIndexes(device)) {
        if (i >= written.size() || i >= read.size() || written.at(i) == read.at(i))
            continue;
        lines << Messages::tr("tr_err_fusereadback")
                     .arg(fuseByteName(device, i), hex(written.at(i)), hex(read.at(i)));
    }
    return lines;
}
