// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuseassignment.h"

namespace {

// The ISP fuse bytes by group, as a fuse write names them.
const char *const ispNames[DeviceInfo::FuseGroupCount] = {"LOW", "HIGH", "EXT"};

} // namespace

bool FuseAssignment::parseByte(const QString &text, unsigned char *value)
{
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 2 || number > 0xFF)
        return false;
    *value = static_cast<unsigned char>(number);
    return true;
}

bool FuseAssignment::parse(const QString &word, FuseAssignment *assignment)
{
    const int equals = word.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    FuseAssignment parsed;
    parsed.name = word.left(equals);
    for (const QChar c : qAsConst(parsed.name)) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 0x7F)
            return false;
    }
    if (!parseByte(word.mid(equals + 1), &parsed.value))
        return false;
    *assignment = parsed;
    return true;
}

QStringList FuseAssignment::byteNames(const DeviceInfo &device)
{
    QStringList names;
    if (device.programmingInterface == DeviceInfo::Interface::Updi) {
        for (const DeviceInfo::ConfigByte &byte : device.configBytes)
            names << byte.name;
    } else {
        for (int group : device.fuseGroups)
            names << QLatin1String(ispNames[group]);
    }
    return names;
}

int FuseAssignment::byteIndex(const DeviceInfo &device, const QString &name)
{
    if (device.programmingInterface == DeviceInfo::Interface::Updi)
        return device.configByteIndex(name);
    for (int group : device.fuseGroups) {
        if (name.compare(QLatin1String(ispNames[group]), Qt::CaseInsensitive) == 0)
            return group;
    }
    return -1;
}
