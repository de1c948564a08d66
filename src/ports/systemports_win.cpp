// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemports.h"

#include "win32portenumerator.h"

QVector<PortInfo> systemSerialPorts()
{
    QVector<PortInfo> ports;
    for (const SystemPort &system : Win32PortEnumerator::ports()) {
        PortInfo port;
        port.name = QString::fromStdString(system.name);
        port.path = QStringLiteral("\\\\.\\") + port.name;
        port.description = QString::fromStdString(system.description);
        port.manufacturer = QString::fromStdString(system.manufacturer);
        if (system.hasUsbId) {
            port.vid = system.vendorId;
            port.pid = system.productId;
        }
        port.serialNumber = QString::fromStdString(system.serialNumber);
        ports << port;
    }
    return ports;
}
