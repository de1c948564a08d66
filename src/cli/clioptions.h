#pragma once

#include "kiplo.h"

#include <QString>
#include <QStringList>

// What the command line asks for, with the settings file's defaults already
// applied where an option was not given.
class CliOptions
{
public:
    enum ParseResult { Ok, Help, Version, UsageError };

    // args holds the program name first, as QCoreApplication::arguments().
    // On UsageError *error says why; on Help and Version *error holds the
    // text to print.
    static ParseResult parse(const QStringList &args, CliOptions *options, QString *error);

    QString port;
    int method = SynchMode::Async;
    int variant = 0; // Stk500Variant with the STK500 method
    int baudRate = 115200;
    int spiDelay = 100; // microseconds
    QByteArray newlineCode = "\n";
    QString deviceName; // empty: identify the target by its signature
    bool quiet = false;
    bool json = false;
    bool yes = false;
    bool verify = false;
    QString eepromFile;
    // Lines about values of the settings file brought into their bounds.
    QStringList settingsWarnings;

    QString command;
    QStringList arguments;       // the command's own words after its name
    unsigned char fuses[3] = {}; // fuses write: low, high, extended
};
