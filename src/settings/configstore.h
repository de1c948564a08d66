// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "configdata.h"
#include "kiplo.h"

#include <QPair>
#include <QVector>

class QSettings;
class QStringList;

// Reads and writes the settings record in the group "config" of the INI file.
// Needs only Qt Core, so tools without widgets share the dialog's keys and
// defaults.
class ConfigStore
{
public:
    // The bounds of "spidelay" in microseconds, for the file, the dialog and
    // kiplo-cli alike: a real line needs a few hundred at most, and at the top
    // one instruction (32 clock pulses) already takes 0.64 s.
    static constexpr int spiDelayMinimum = 0;
    static constexpr int spiDelayMaximum = 10000;

    // Every key in the order in which load() reads it, with its default.
    static QVector<QPair<QString, QVariant>> defaultEntries();
    // The record with every key at its default.
    static ConfigData defaults();
    // Every known key read from the group "config", each falling back to its
    // default; keys of the group that are not known are not read. A number
    // outside its bounds is brought to the nearer bound, with a line for the
    // user in *warnings (when given) saying so.
    static ConfigData load(QSettings &settings, QStringList *warnings = nullptr);
    // Writes the entries of record into the group "config"; keys of the file
    // that the record lacks stay as they were.
    static void save(QSettings &settings, const ConfigData &record);
    // Whether the file gives key itself, rather than leaving it to the default.
    static bool stores(QSettings &settings, const QString &key);
    // "kiplo.ini" beside the program when its directory can be written (a
    // folder the user unpacked it into, a build tree); otherwise, as for an
    // install under /usr or Program Files, "kiplo/kiplo.ini" in the user's
    // configuration directory (%APPDATA% on Windows), so that the settings
    // are not lost at every exit.
    static QString iniPath();
    // The stored "language" of the settings file at path; empty when there
    // is no such file.
    static QString languageSetting(const QString &path);
    // The directory of the executable, where "kiplo.ini" and "device.xml" live.
    static QString programDirectory();
    // For the tests: another directory stands for the executable's from now
    // on; an empty text restores the executable's.
    static void setProgramDirectory(const QString &directory);
};
