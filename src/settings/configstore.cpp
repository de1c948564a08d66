#include "configstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
const QString groupName = QStringLiteral("config");
const QString iniName = QStringLiteral("kiplo.ini");
QString programDirectoryOverride;

// Whether a file can be created in directory. Trying is the only answer that
// holds everywhere: the permission bits say nothing under Windows' ACLs.
bool canCreateFilesIn(const QString &directory)
{
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral("kiplo-XXXXXX.tmp")));
    return probe.open();
}
} // namespace

QVector<QPair<QString, QVariant>> ConfigStore::defaultEntries()
{
    QVector<QPair<QString, QVariant>> entries = {
        {QStringLiteral("connectonboot"), true},
        {QStringLiteral("pipename"), QStringLiteral("kiplo")},
        {QStringLiteral("tcpport"), 12000},
        {QStringLiteral("synchmode"), 1},
        {QStringLiteral("comport"), QStringLiteral("COM1")},
        {QStringLiteral("baudrate"), 115200},
        {QStringLiteral("spidelay"), 100},
        {QStringLiteral("targetif"), 0},
    };
    // Per pin: function Alternate, released Low, pushed High.
    const int pinDefaults[3] = {2, 1, 2};
    for (int pin = 0; pin < 4; ++pin) {
        for (int k = 0; k < 3; ++k)
            entries.append({QStringLiteral("pinconf%1%2").arg(pin).arg(k), pinDefaults[k]});
    }
    const char *names[6] = {"PB0", "PB1", "PB2", "PB3", "DSR", "CTS"};
    for (int pin = 0; pin < 6; ++pin)
        entries.append({QStringLiteral("pinname%1").arg(pin), QString::fromLatin1(names[pin])});
    entries.append({QStringLiteral("pinreadinterval"), 500});
    entries.append({QStringLiteral("newlinecode"), QStringLiteral("\n")});
    entries.append({QStringLiteral("exectargetafterwriting"), false});
    return entries;
}

ConfigData ConfigStore::defaults()
{
    ConfigData record;
    for (const auto &entry : defaultEntries())
        record.insert(entry.first, entry.second);
    return record;
}

ConfigData ConfigStore::load(QSettings &settings)
{
    ConfigData record;
    settings.beginGroup(groupName);
    for (const auto &entry : defaultEntries())
        record.insert(entry.first, settings.value(entry.first, entry.second));
    settings.endGroup();
    return record;
}

void ConfigStore::save(QSettings &settings, const ConfigData &record)
{
    settings.beginGroup(groupName);
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

QString ConfigStore::iniPath()
{
    const QString directory = programDirectory();
    if (canCreateFilesIn(directory))
        return QDir(directory).absoluteFilePath(iniName);
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(userConfig).absoluteFilePath(QStringLiteral("kiplo/") + iniName);
}

QString ConfigStore::programDirectory()
{
    return programDirectoryOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : programDirectoryOverride;
}

void ConfigStore::setProgramDirectory(const QString &directory)
{
    programDirectoryOverride = directory;
}
