// SPDX-License-Identifier: GPL-3.0-or-later
#include "usbidentity.h"

namespace {

struct Known {
    quint16 vid;
    quint16 pid; // 0: any product of the vendor
    const char *name;
};

const Known known[] = {
    {0x2341, 0x0043, "Arduino Uno"},
    {0x2341, 0x0001, "Arduino Uno"},
    {0x2341, 0x0243, "Arduino Uno"},
    {0x2341, 0x0010, "Arduino Mega 2560"},
    {0x2341, 0x0042, "Arduino Mega 2560"},
    {0x2341, 0x0242, "Arduino Mega 2560"},
    {0x2341, 0x0036, "Arduino Leonardo"},
    {0x2341, 0x8036, "Arduino Leonardo"},
    {0x2341, 0x0037, "Arduino Micro"},
    {0x2341, 0x8037, "Arduino Micro"},
    {0x2341, 0x0058, "Arduino Nano Every"},
    {0x2341, 0, "Arduino"},
    {0x2A03, 0x0043, "Arduino Uno"},
    {0x2A03, 0x0042, "Arduino Mega 2560"},
    {0x2A03, 0, "Arduino"},
    {0x1B4F, 0, "SparkFun Arduino-compatible board"},
    {0x1A86, 0x7523, "CH340"},
    {0x1A86, 0x5523, "CH341"},
    {0x0403, 0x6001, "FTDI FT232R"},
    {0x0403, 0x6015, "FTDI FT231X"},
    {0x10C4, 0xEA60, "CP210x"},
    {0x067B, 0x2303, "PL2303"},
};

} // namespace

QString UsbIdentity::knownName(quint16 vid, quint16 pid)
{
    // An exact product first, then the vendor as a whole.
    for (const Known &k : known) {
        if (k.vid == vid && k.pid == pid)
            return QLatin1String(k.name);
    }
    for (const Known &k : known) {
        if (k.vid == vid && k.pid == 0)
            return QLatin1String(k.name);
    }
    return QString();
}

bool UsbIdentity::likelyArduino(quint16 vid, quint16 pid)
{
    return vid != 0 && !knownName(vid, pid).isEmpty();
}

QString UsbIdentity::ids(quint16 vid, quint16 pid)
{
    return QStringLiteral("%1:%2")
        .arg(vid, 4, 16, QLatin1Char('0'))
        .arg(pid, 4, 16, QLatin1Char('0'))
        .toUpper();
}
