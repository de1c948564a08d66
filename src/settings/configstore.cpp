// SPDX-License-Identifier: GPL-3.0-or-later
#include "configstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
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

// Where the user's own settings go when the program's folder cannot be
// written: on Windows the roaming application data (%APPDATA%), which Qt's
// configuration location is not (it names the local one).
QString userConfigDirectory()
{
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
} // namespace

QVector<QPair<QString, QVariant>> ConfigStore::defaultEntries()
{
    using namespace SettingsKey;
    QVector<QPair<QString, QVariant>> entries = {
        {connectOnBoot, true},
        {pipeName, QStringLiteral("kiplo")},
        {tcpPort, 12000},
        {synchMode, int(SynchMode::Async)},
        {variant, QStringLiteral("bootloader")},
        {comPort, QStringLiteral("COM1")},
        {baudRate, 115200},
        {spiDelay, 100},
        {targetIf, 0},
    };
    const int pinDefaults[3] = {PinFunction::Alternate, PinState::Low, PinState::High};
    for (int pin = 0; pin < 4; ++pin) {
        for (int k = 0; k < 3; ++k)
            entries.append({pinConf(pin, k), pinDefaults[k]});
    }
    const char *names[6] = {"PB0", "PB1", "PB2", "PB3", "DSR", "CTS"};
    for (int pin = 0; pin < 6; ++pin)
        entries.append({pinName(pin), QString::fromLatin1(names[pin])});
    entries.append({pinReadInterval, 500});
    entries.append({newlineCode, QStringLiteral("\n")});
    entries.append({execTargetAfterWriting, false});
    entries.append({language, QStringLiteral("auto")});
    return entries;
}

ConfigData ConfigStore::defaults()
{
    ConfigData record;
    for (const auto &entry : defaultEntries())
        record.insert(entry.first, entry.second);
    return record;
}

bool ConfigStore::stores(QSettings &settings, const QString &key)
{
    return settings.contains(groupName + QLatin1Char('/') + key);
}

ConfigData ConfigStore::load(QSettings &settings, QStringList *warnings)
{
    ConfigData record;
    settings.beginGroup(groupName);
    for (const auto &entry : defaultEntries())
        record.insert(entry.first, settings.value(entry.first, entry.second));
    settings.endGroup();

    // Text that is no number is left as it is: its readers take it as 0, inside the bounds.
    bool isNumber = false;
    const qlonglong delay = record.value(SettingsKey::spiDelay).toLongLong(&isNumber);
    if (isNumber && (delay < spiDelayMinimum || delay > spiDelayMaximum)) {
        const int bounded = int(qBound(qlonglong(spiDelayMinimum), delay, qlonglong(spiDelayMaximum)));
        record.insert(SettingsKey::spiDelay, bounded);
        if (warnings) {
            *warnings << QCoreApplication::translate("ConfigStore", "tr_warn_spidelay")
                             .arg(delay)
                             .arg(spiDelayMinimum)
                             .arg(spiDelayMaximum)
                             .arg(bounded);
        }
    }
    return record;
}

void ConfigStore::save(QSettings &settings, const ConfigData &record)
{
    settings.beginGroup(groupName);
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

QString ConfigStore::languageSetting(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QString();
    QSettings settings(path, QSettings::IniFormat);
    return load(settings).value(SettingsKey::language).toString();
}

QString ConfigStore::iniPath()
{
    const QString directory = programDirectory();
    if (canCreateFilesIn(directory))
        return QDir(directory).absoluteFilePath(iniName);
    return QDir(userConfigDirectory()).absoluteFilePath(QStringLiteral("kiplo/") + iniName);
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
