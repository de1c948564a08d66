// SPDX-License-Identifier: GPL-3.0-or-later
#include "portlist.h"

#include "portname.h"
#include "systemports.h"
#include "usbidentity.h"

namespace {

PortList::Enumerator &enumeratorSetting()
{
    static PortList::Enumerator enumerator;
    return enumerator;
}

} // namespace

void PortList::setEnumerator(Enumerator enumerator)
{
    enumeratorSetting() = std::move(enumerator);
}

QVector<PortInfo> PortList::systemPorts()
{
    const Enumerator &enumerator = enumeratorSetting();
    return enumerator ? enumerator() : systemSerialPorts();
}

QVector<PortInfo> PortList::offeredPorts()
{
    const QVector<PortInfo> ports = systemPorts();
    std::vector<std::string> system;
    for (const PortInfo &port : ports)
        system.push_back(port.name.toLocal8Bit().toStdString());
    QVector<PortInfo> offered;
    for (const std::string &name : PortName::offered(system)) {
        PortInfo port;
        port.name = QString::fromLocal8Bit(name.c_str());
        for (const PortInfo &listed : ports) {
            if (listed.name == port.name)
                port = listed;
        }
        offered << port;
    }
    return offered;
}

QStringList PortList::offered()
{
    QStringList names;
    for (const PortInfo &port : offeredPorts())
        names << port.name;
    return names;
}

QStringList PortList::simulated()
{
    QStringList names;
    for (const std::string &chip : PortName::simulatedChips())
        names << QStringLiteral("SIM:") + QString::fromStdString(chip);
    return names;
}

QString PortList::label(const PortInfo &port)
{
    QStringList parts;
    QString product = port.isUsb() ? UsbIdentity::knownName(port.vid, port.pid) : QString();
    // The device's own words where it has them, the known name otherwise.
    if (!port.description.isEmpty() && port.description != QLatin1String("n/a"))
        product = port.description;
    if (!product.isEmpty())
        parts << product;
    if (!port.manufacturer.isEmpty() && !product.contains(port.manufacturer, Qt::CaseInsensitive))
        parts << port.manufacturer;
    if (port.isUsb())
        parts << QStringLiteral("(%1)").arg(UsbIdentity::ids(port.vid, port.pid));
    if (!port.serialNumber.isEmpty())
        parts << QStringLiteral("#%1").arg(port.serialNumber);
    if (parts.isEmpty())
        return port.name;
    return port.name + QStringLiteral(" \u2014 ") + parts.join(QLatin1Char(' '));
}

bool PortList::find(const QString &nameOrPath, PortInfo *port)
{
    for (const PortInfo &listed : systemPorts()) {
        if (listed.name == nameOrPath || listed.path == nameOrPath) {
            *port = listed;
            return true;
        }
    }
    return false;
}

bool PortList::soleUsbPort(PortInfo *port)
{
    int count = 0;
    for (const PortInfo &listed : systemPorts()) {
        if (listed.isUsb()) {
            *port = listed;
            ++count;
        }
    }
    return count == 1;
}
