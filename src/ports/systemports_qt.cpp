// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemports.h"

#include <QSerialPortInfo>

QVector<PortInfo> systemSerialPorts()
{
    QVector<PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        // By the name that opens it: the path.
        port.name = info.systemLocation();
        port.path = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            port.vid = info.vendorIdentifier();
            port.pid = info.productIdentifier();
        }
        port.serialNumber = info.serialNumber();
        ports << port;
    }
    return ports;
}
