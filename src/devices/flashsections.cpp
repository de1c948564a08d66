// SPDX-License-Identifier: GPL-3.0-or-later
#include "flashsections.h"

namespace {

// The index of the first configuration byte of those names, -1 when none.
int indexOf(const DeviceInfo &device, const char *name, const char *otherName)
{
    const int index = device.configByteIndex(QLatin1String(name));
    return index >= 0 ? index : device.configByteIndex(QLatin1String(otherName));
}

int valueAt(const QByteArray &bytes, int index)
{
    return index >= 0 && index < bytes.size() ? int(uchar(bytes.at(index))) : -1;
}

QString hexAddress(int address)
{
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

QStringList FlashSections::questions(const DeviceInfo &device, const QByteArray &wanted,
                                     const QByteArray &current, int imageEnd)
{
    QStringList asked;
    const int block = device.sectionBlockSize;
    const int bootIndex = indexOf(device, "BOOTEND", "BOOTSIZE");
    const int appIndex = indexOf(device, "APPEND", "CODESIZE");
    if (device.programmingInterface != DeviceInfo::Interface::Updi || block <= 0 || bootIndex < 0 ||
        appIndex < 0)
        return asked;
    const int boot = valueAt(wanted, bootIndex);
    const int app = valueAt(wanted, appIndex);
    const int end = imageEnd > 0 ? imageEnd : device.flashSize();
    const bool typical = imageEnd <= 0;
    const QString bootName = device.configBytes.at(bootIndex).name;
    const QString appName = device.configBytes.at(appIndex).name;

    // BOOTEND 0 makes the whole flash the boot section: nothing to split.
    const bool bootChanged = !typical || valueAt(current, bootIndex) != boot;
    if (boot > 0 && boot * block < end && bootChanged)
        asked << tr("tr_ask_bootsection")
                     .arg(bootName)
                     .arg(boot)
                     .arg(hexAddress(boot * block), hexAddress(end));
    // APPEND at or below BOOTEND leaves no application data section.
    const bool appChanged = !typical || valueAt(current, appIndex) != app;
    if (boot > 0 && app > boot && app * block < end && appChanged)
        asked << tr("tr_ask_datasection").arg(appName).arg(app).arg(hexAddress(app * block), hexAddress(end));
    return asked;
}
