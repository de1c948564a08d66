// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One serial port as the system lists it, with its USB identity where it has
// one (vid and pid 0 otherwise).
struct PortInfo {
    QString name;         // the name that opens it: the path on POSIX systems, COMn on Windows
    QString path;         // the device path
    QString description;  // the product as the device names itself
    QString manufacturer; // its maker
    quint16 vid = 0;
    quint16 pid = 0;
    QString serialNumber;

    bool isUsb() const { return vid != 0; }
};
