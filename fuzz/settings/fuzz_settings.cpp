// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the input as a settings file and reads it as the programs do: every
// key of the record through ConfigStore::load, each value converted the ways
// its readers convert it, the port name turned into a device path (without
// opening anything), and kiplo-cli's options taken from the file.
#include "clioptions.h"
#include "configstore.h"
#include "portname.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static qint64 count = 0;
    const QString path = dir.filePath(QStringLiteral("kiplo.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        __builtin_trap();
    // QSettings keeps the files it has read and reads one again only when its
    // size or time stamp changed: every input gets a time stamp of its own.
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(++count * 1000), QFileDevice::FileModificationTime);
    file.close();

    ConfigData record;
    {
        QSettings settings(path, QSettings::IniFormat);
        record = ConfigStore::load(settings);
    }
    for (const auto &entry : ConfigStore::defaultEntries()) {
        // Each reader takes a value with one of these conversions.
        const QVariant value = record.value(entry.first);
        value.toBool();
        value.toInt();
        (void)value.toString().toUtf8();
    }
    const QByteArray port = record.value(SettingsKey::comPort).toString().toLatin1();
    std::string chip;
    char device[100];
    if (!PortName::simulatorChip(port.constData(), &chip))
        PortName::devicePath(port.constData(), device, sizeof device);

    // Whatever the file holds, a well-formed command line is no usage error:
    // unusable values stay for the operations to refuse.
    CliOptions options;
    QString error;
    if (CliOptions::parse(
            {QStringLiteral("kiplo-cli"), QStringLiteral("--ini"), path, QStringLiteral("info")}, &options,
            &error) != CliOptions::Ok)
        __builtin_trap();
    return 0;
}
