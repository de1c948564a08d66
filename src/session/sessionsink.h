// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Where a programming session reports, as TextSink does for the console:
// the window shows it on its console and status bar, kiplo-cli on its
// standard output and error.
class SessionSink
{
public:
    // What a line is to the user.
    enum class Kind {
        // A step along the way that only a detailed report shows (kiplo-cli's
        // standard error; the window's status bar).
        Detail,
        // A step the user follows (kiplo-cli's standard error; the console).
        Step,
        // What the operation gives (kiplo-cli's standard output; the console).
        Result,
        // A failure (kiplo-cli's standard error; the console, as an error).
        Error
    };

    virtual ~SessionSink() = default;
    virtual void line(Kind kind, const QString &text) = 0;
    // A transfer's progress in bytes.
    virtual void progress(int done, int total) = 0;
    // Bytes the running target sent, as they came.
    virtual void received(const QByteArray &bytes) = 0;
};
