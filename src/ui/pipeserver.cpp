// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipeserver.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

PipeServer::PipeServer(QObject *parent) : QLocalServer(parent)
{
    setSocketOptions(QLocalServer::UserAccessOption);
}

bool PipeServer::start(const QString &name)
{
#ifdef Q_OS_UNIX
    const QString path = QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
    if (QFileInfo::exists(path)) {
        if (answers(name))
            return false;
        removeServer(name);
    }
#else
    // A named pipe can hold instances of several servers under one name,
    // and a client reaches whichever listens: ask first.
    if (answers(name))
        return false;
#endif
    return listen(name);
}

bool PipeServer::answers(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(answerTimeoutMs);
    probe.abort();
    return connected;
}
