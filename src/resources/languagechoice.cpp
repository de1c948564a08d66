// SPDX-License-Identifier: GPL-3.0-or-later
#include "languagechoice.h"

#include <QLocale>
#include <QProcessEnvironment>

namespace {

// The language part of a locale or language name: "ja" of "ja_JP.UTF-8@x" or "ja-JP".
QString languagePart(const QString &name)
{
    int end = 0;
    while (end < name.size() && name.at(end) != QLatin1Char('_') && name.at(end) != QLatin1Char('-') &&
           name.at(end) != QLatin1Char('.') && name.at(end) != QLatin1Char('@'))
        ++end;
    return name.left(end).toLower();
}

bool isCLocale(const QString &locale)
{
    const QString language = languagePart(locale);
    return language.isEmpty() || language == QLatin1String("c") || language == QLatin1String("posix");
}

} // namespace

bool LanguageChoice::isLanguage(const QString &value)
{
    return value == japanese() || value == english();
}

QString LanguageChoice::resolve(const QString &requested, const QString &setting, const QString &system)
{
    if (isLanguage(requested))
        return requested;
    const QString stored = setting.trimmed().toLower();
    if (isLanguage(stored))
        return stored;
    return isLanguage(system) ? system : japanese();
}

QString LanguageChoice::fromEnvironment(const QProcessEnvironment &environment)
{
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QLatin1String(name));
        if (!locale.isEmpty())
            break;
    }
    // As gettext does, the C locale ignores LANGUAGE.
    if (isCLocale(locale))
        return japanese();
    const QStringList preferred =
        environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : preferred) {
        const QString language = languagePart(entry);
        if (isLanguage(language))
            return language;
    }
    if (!preferred.isEmpty())
        return english();
    return languagePart(locale) == japanese() ? japanese() : english();
}

QString LanguageChoice::fromUiLanguages(const QStringList &languages)
{
    if (languages.isEmpty() || isCLocale(languages.first()))
        return japanese();
    return languagePart(languages.first()) == japanese() ? japanese() : english();
}

QString LanguageChoice::system()
{
#ifdef Q_OS_WIN
    return fromUiLanguages(QLocale::system().uiLanguages());
#else
    return fromEnvironment(QProcessEnvironment::systemEnvironment());
#endif
}

QString LanguageChoice::optionValue(const QStringList &args, const QString &name)
{
    const QString option = QStringLiteral("--") + name;
    const QString withValue = option + QLatin1Char('=');
    QString value;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == option && i + 1 < args.size())
            value = args.at(++i);
        else if (arg.startsWith(withValue))
            value = arg.mid(withValue.size());
    }
    return value;
}
