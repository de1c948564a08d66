// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The program's command line: --port NAME uses that port for this run
// instead of the "comport" setting, without writing it to the settings file;
// --lang ja|en speaks that language for this run; --verbose writes every
// exchange on the line to standard error; --run starts the target once the
// window is open, so that its console and the pipe talk to it.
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

    // Whether the window has a screen to open on. On Linux and the other
    // X11/Wayland systems that needs DISPLAY or WAYLAND_DISPLAY, or a
    // platform chosen by QT_QPA_PLATFORM or -platform (offscreen, vnc ...);
    // Windows and macOS always have one.
    static bool hasDisplay(const QStringList &args);
    // What to say when there is none.
    static QString noDisplayText();

    QString port; // empty: the "comport" setting
    bool verbose = false;
    bool runTarget = false;
};
