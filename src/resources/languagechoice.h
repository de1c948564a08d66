// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QProcessEnvironment;

// Which catalogue the programs speak: "ja" or "en". The command line's
// --lang wins, then the setting "language" (auto, ja or en; any other value
// is auto), then the system's user-interface language: Japanese where it is
// Japanese or not set (the C/POSIX locale), English for any other.
class LanguageChoice
{
public:
    static QString japanese() { return QStringLiteral("ja"); }
    static QString english() { return QStringLiteral("en"); }

    static bool isLanguage(const QString &value);
    // requested: --lang; setting: the setting's value; system: the system's language.
    static QString resolve(const QString &requested, const QString &setting, const QString &system);
    // POSIX: the locale of messages is LC_ALL, else LC_MESSAGES, else LANG;
    // outside the C locale the GNU list LANGUAGE (ja:en, fr:ja, ...) comes
    // first, its first language of ours winning.
    static QString fromEnvironment(const QProcessEnvironment &environment);
    // Windows: the user's interface languages, the first one the user's (QLocale::uiLanguages()).
    static QString fromUiLanguages(const QStringList &languages);
    // The running system's, by one of the two above.
    static QString system();
    // The last value of the long option --name in args ("--name VALUE" or
    // "--name=VALUE"; program name first), read before the whole command line
    // is checked, so that its errors already speak the chosen language.
    // Empty when absent.
    static QString optionValue(const QStringList &args, const QString &name);
};
