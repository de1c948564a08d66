// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class ProgrammingSession;
class QIODevice;
class QTimer;

// kiplo-cli's run command: the target runs, standard input goes to it (the
// newline code put in) and what it sends comes out, until the input has ended
// and the target has been quiet for a moment, or an interrupt stops it.
class TargetConsole : public QObject
{
    Q_OBJECT

public:
    TargetConsole(ProgrammingSession *session, QIODevice *in, const QByteArray &newlineCode,
                  QObject *parent = nullptr);

    // Runs the target from reset until the end; false when it could not be
    // started or did not end cleanly (the session has said why).
    bool run();
    // What the target sent arrived: the run goes on while it talks.
    void received(int bytes);

    qint64 bytesSent() const { return sent; }
    qint64 bytesReceived() const { return receivedBytes; }

private:
    void sendInput(const QByteArray &bytes);
    void pumpInput();
    void stop();

    ProgrammingSession *session;
    QIODevice *in;
    QByteArray newlineCode;
    QTimer *pumpTimer;
    QTimer *lingerTimer;
    QByteArray pendingInput;
    bool inputEnded = false;
    bool stopping = false;
    qint64 sent = 0;
    qint64 receivedBytes = 0;
};
