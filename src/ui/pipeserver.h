// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>

// The pipe's server: open to the current user only, and never taking the name
// from another running instance. With an access option Qt on Unix puts its
// socket in place of whatever stands under the name, so a socket file found
// there is asked first: an instance that answers keeps the name (the question
// reaches it as a connection of its own); a file nobody answers on, left by a
// program that ended without closing it, is removed and the name taken. On
// Windows, where the name is a named pipe that a second server could share,
// an instance that answers there keeps it too; the access option gives the
// pipe a DACL that admits the current user only.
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
