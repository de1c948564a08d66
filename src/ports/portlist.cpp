#include "portlist.h"

#include "portname.h"

#include <QFile>
#include <QSerialPortInfo>

QStringList PortList::offered()
{
    std::vector<std::string> system;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // By the name that opens it: the path on POSIX systems, COMn on Windows.
#ifdef Q_OS_WIN
        system.push_back(info.portName().toStdString());
#else
        system.push_back(QFile::encodeName(info.systemLocation()).toStdString());
#endif
    }
    QStringList names;
    for (const std::string &name : PortName::offered(system))
        names << QString::fromLocal8Bit(name.c_str());
    return names;
}
