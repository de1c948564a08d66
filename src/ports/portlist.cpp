#include "portlist.h"

#include "portname.h"

#ifdef Q_OS_WIN
#include "win32portenumerator.h"
#else
#include <QFile>
#include <QSerialPortInfo>
#endif

QStringList PortList::offered()
{
    std::vector<std::string> system;
    // By the name that opens it: COMn on Windows, the path on POSIX systems.
#ifdef Q_OS_WIN
    for (const SystemPort &port : Win32PortEnumerator::ports())
        system.push_back(port.name);
#else
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        system.push_back(QFile::encodeName(info.systemLocation()).toStdString());
#endif
    QStringList names;
    for (const std::string &name : PortName::offered(system))
        names << QString::fromLocal8Bit(name.c_str());
    return names;
}
