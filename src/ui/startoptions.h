#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The program's command line: --port NAME uses that port for this run
// instead of the "comport" setting, without writing it to the settings file;
// --lang ja|en speaks that language for this run; --run starts the target
// once the window is open, so that its console and the pipe talk to it.
class StartOptions
{
    Q_DECLARE_TR_FUNCTIONS(StartOptions)

public:
    enum ParseResult { Ok, Help, Version, UsageError };

    // args holds the program name first, as QCoreApplication::arguments().
    // On Help and Version *text holds what to print, on UsageError the reason.
    static ParseResult parse(const QStringList &args, StartOptions *options, QString *text);
    // The language of this run: --lang, else the setting "language" of the
    // settings file, else the system's. Known before parse, whose texts speak it.
    static QString language(const QStringList &args);

    static const char *version();

    QString port; // empty: the "comport" setting
    bool runTarget = false;
};
