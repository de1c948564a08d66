#include "pipeserver.h"

#include <QLocalSocket>

PipeServer::PipeServer(QObject *parent) : QLocalServer(parent)
{
    setSocketOptions(QLocalServer::UserAccessOption);
}

bool PipeServer::start(const QString &name)
{
    if (answers(name))
        return false;
    if (listen(name))
        return true;
    if (serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Nobody answered: what holds the name is a leftover.
    removeServer(name);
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
