#pragma once

#include "clioptions.h"
#include "sessionsink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class ProgressReporter;
class ProgrammingSession;
class QEventLoop;
class QIODevice;
class QTimer;

// One run of the command-line programmer: a thin driver over the programming
// session. The session's lines go to standard output (results) and standard
// error (steps and errors); a transfer is waited for in a local event loop.
class CliSession : public QObject, public SessionSink
{
    Q_OBJECT

public:
    enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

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
    int fail(const QString &text);

    void sendInput(const QByteArray &bytes);
    void pumpInput();
    void stopTarget();

    CliOptions options;
    QIODevice *in;
    QIODevice *out;
    QIODevice *err;
    ProgressReporter *progressReporter;
    ProgrammingSession *session;
    QJsonObject report;

    // The run command.
    QEventLoop *runLoop = nullptr;
    QTimer *pumpTimer = nullptr;
    QTimer *lingerTimer = nullptr;
    QByteArray pendingInput;
    bool inputEnded = false;
    bool stopping = false;
    bool targetOk = true;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
};
