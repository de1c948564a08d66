#include "portlist.h"

#include "portname.h"

#ifdef Q_OS_WIN
#include "win32portnames.h"
#else
#include <QFile>
#include <QSerialPortInfo>
#endif

QStringList PortList::offered()
{
#ifdef Q_OS_WIN
    const std::vector<std::string> system = Win32PortNames::listed();
#else
    // By the name that opens it: the device path.
    std::vector<std::string> system;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        system.push_back(QFile::encodeName(info.systemLocation()).toStdString());
#endif
    QStringList names;
    for (const std::string &name : PortName::offered(system))
        names << QString::fromLocal8Bit(name.c_str());
    return names;
}
