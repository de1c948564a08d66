#include "startoptions.h"

#include "kiplo.h"

#include <QCommandLineParser>

StartOptions::ParseResult StartOptions::parse(const QStringList &args, StartOptions *options, QString *text)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KIPLO, a programming tool for AVR microcontrollers"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral(
            "Serial port for this run (SIM, SIM:<chip>, COM3, /dev/ttyUSB0); the settings keep theirs."),
        QStringLiteral("NAME"));
    parser.addOptions({help, version, port});

    if (!parser.parse(args)) {
        *text = parser.errorText();
        return UsageError;
    }
    if (parser.isSet(help)) {
        *text = parser.helpText();
        return Help;
    }
    if (parser.isSet(version)) {
        *text = QStringLiteral("KIPLO %1\n").arg(QLatin1String(StartOptions::version()));
        return Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *text = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return UsageError;
    }
    if (parser.isSet(port) && parser.value(port).isEmpty()) {
        *text = QStringLiteral("--port takes a port name");
        return UsageError;
    }
    options->port = parser.value(port);
    return Ok;
}

const char *StartOptions::version()
{
    return kiploVersion();
}
