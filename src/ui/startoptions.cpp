// SPDX-License-Identifier: GPL-3.0-or-later
#include "startoptions.h"

#include "configstore.h"
#include "kiplo.h"
#include "languagechoice.h"
#include "versiontext.h"

#include <QCommandLineParser>

StartOptions::ParseResult StartOptions::parse(const QStringList &args, StartOptions *options, QString *text)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(tr("KIPLO, a programming tool for AVR microcontrollers"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     tr("Show the version."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        tr("Serial port for this run (SIM, SIM:<chip>, COM3, /dev/ttyUSB0); the settings keep theirs."),
        QStringLiteral("NAME"));
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        tr("Language for this run, ja or en; otherwise the setting, else the system's."),
        QStringLiteral("ja|en"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     tr("Every exchange on the line in hex on standard error."));
    const QCommandLineOption run(QStringLiteral("run"),
                                 tr("Start the target once the window is open, as its button does."));
    parser.addOptions({help, version, port, lang, verbose, run});

    if (!parser.parse(args)) {
        *text = parser.errorText();
        return UsageError;
    }
    if (parser.isSet(help)) {
        *text = parser.helpText();
        return Help;
    }
    if (parser.isSet(version)) {
        *text = VersionText::plain();
        return Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *text = tr("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return UsageError;
    }
    if (parser.isSet(port) && parser.value(port).isEmpty()) {
        *text = tr("--port takes a port name");
        return UsageError;
    }
    if (parser.isSet(lang) && !LanguageChoice::isLanguage(parser.value(lang))) {
        *text = tr("--lang takes ja or en, not %1").arg(parser.value(lang));
        return UsageError;
    }
    options->port = parser.value(port);
    options->verbose = parser.isSet(verbose);
    options->runTarget = parser.isSet(run);
    return Ok;
}

QString StartOptions::language(const QStringList &args)
{
    return LanguageChoice::resolve(LanguageChoice::optionValue(args, QStringLiteral("lang")),
                                   ConfigStore::languageSetting(ConfigStore::iniPath()),
                                   LanguageChoice::system());
}

const char *StartOptions::version()
{
    return kiploVersion();
}

bool StartOptions::hasDisplay(const QStringList &args)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    for (const QString &arg : args.mid(1)) {
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform") ||
            arg.startsWith(QLatin1String("-platform=")) || arg.startsWith(QLatin1String("--platform=")))
            return true;
    }
    return false;
#else
    Q_UNUSED(args)
    return true;
#endif
}

QString StartOptions::noDisplayText()
{
    return tr("No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window needs one. "
              "Without a display, use kiplo-cli (kiplo-cli --help).");
}
