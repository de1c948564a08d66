// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "connection.h"
#include "imagesavefile.h"
#include "kiplo.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What the command line asks for, with the settings file's defaults already
// applied where an option was not given.
class CliOptions
{
    Q_DECLARE_TR_FUNCTIONS(CliOptions)

public:
    enum ParseResult { Ok, Help, Version, UsageError };

    // args holds the program name first, as QCoreApplication::arguments().
    // On UsageError *error says why; on Help and Version *error holds the
    // text to print.
    static ParseResult parse(const QStringList &args, CliOptions *options, QString *error);
    // The language of the run: --lang, else the setting "language" of the
    // settings file (--ini or the window's), else the system's. Known before
    // parse, whose texts speak it.
    static QString language(const QStringList &args);

    // The port, method and its variant, rate and delays the command uses.
    Connection connection;
    // Every port given: those of --port in their order, then those of
    // --ports. More than one: the command runs on all of them at once.
    QStringList ports;
    // Set when no port was given or stored and the only USB serial port was
    // taken: what is known of it, to be said first.
    QString portChosen;
    bool simulatedPorts = false; // ports --sim
    QByteArray newlineCode = "\n";
    QString deviceName; // empty: identify the target by its signature
    bool quiet = false;
    bool json = false;
    bool verbose = false; // the line's exchanges on standard error
    bool yes = false;
    bool verify = false;
    QString eepromFile;
    ImageSaveFile::Format readFormat = ImageSaveFile::IntelHex; // read --format
    // Lines about values of the settings file brought into their bounds.
    QStringList settingsWarnings;

    QString command;
    QStringList arguments; // the command's own words after its name
    // fuses write: the bytes given, in the order of the chip's fuse bytes
    // (low, high, extended for most chips).
    unsigned char fuses[3] = {};
    int fuseCount = 0;
    unsigned char lockBits = 0xFF; // lock write
};
