#pragma once

#include <QString>
#include <QStringList>

// The program's command line: --port NAME uses that port for this run
// instead of the "comport" setting, without writing it to the settings file.
class StartOptions
{
public:
    enum ParseResult { Ok, Help, Version, UsageError };

    // args holds the program name first, as QCoreApplication::arguments().
    // On Help and Version *text holds what to print, on UsageError the reason.
    static ParseResult parse(const QStringList &args, StartOptions *options, QString *text);

    static const char *version();

    QString port; // empty: the "comport" setting
};
