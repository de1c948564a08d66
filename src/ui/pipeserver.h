#pragma once

#include <QLocalServer>

// The pipe's server: open to the current user only, and never taking the name
// from another running instance. With an access option Qt on Linux puts its
// socket in place of whatever stands under the name, so the name is asked
// first: an instance that answers there keeps it. A name left behind by a
// program that ended without closing it (a socket file nobody answers on) is
// removed and taken.
class PipeServer : public QLocalServer
{
    Q_OBJECT

public:
    explicit PipeServer(QObject *parent = nullptr);

    // Listens under name; false when another instance answers there or the
    // system refuses.
    bool start(const QString &name);

private:
    // How long an instance may take to answer.
    static constexpr int answerTimeoutMs = 1000;

    static bool answers(const QString &name);
};
