// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clioptions.h"
#include "sessionsink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class ProgressReporter;
class ProgrammingSession;
class QIODevice;
class TargetConsole;

// One run of the command-line programmer: a thin driver over the programming
// session. The session's lines go to standard output (results) and standard
// error (steps and errors); a transfer is waited for in a local event loop.
class CliSession : public QObject, public SessionSink
{
    Q_OBJECT

public:
    // Interrupted: as a shell reports a program that Ctrl-C ended.
    enum ExitCode { Success = 0, Failure = 1, Usage = 2, Interrupted = 130 };

    CliSession(const CliOptions &options, QIODevice *in, QIODevice *out, QIODevice *err,
               QObject *parent = nullptr);
    ~CliSession() override;

    // Runs the command; returns the exit status.
    int exec();

    void line(Kind kind, const QString &text) override;
    void progress(int done, int total) override;
    void received(const QByteArray &bytes) override;

private:
    int info();
    int write(bool writeFirst);
    int read();
    int fusesRead();
    int fusesWrite();
    int lock(bool write);
    int erase();
    int devices();
    int reset();
    int ports();
    int run();

    bool selectDevice();
    // Why the method cannot do the command; empty when it can.
    QString methodRefusal() const;
    bool openPort();
    // Waits for the transfer that started (or says why it did not).
    bool finishTransfer(bool started);
    void reportVerification();
    // A warning's answer: --yes given (the warning is said), or the refusal.
    bool confirmed(const QString &message);
    QJsonObject fusesJson(const QByteArray &fuses) const;
    int fail(const QString &text);

    CliOptions options;
    QIODevice *in;
    QIODevice *out;
    QIODevice *err;
    ProgressReporter *progressReporter;
    ProgrammingSession *session;
    QJsonObject report;

    // While the run command runs.
    TargetConsole *targetConsole = nullptr;
};
