// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessiontextsink.h"

#include "programmingsession.h"

SessionTextSink::SessionTextSink(ProgrammingSession *session) : session(session) {}

bool SessionTextSink::sendText(const QByteArray &bytes)
{
    return session->sendText(bytes);
}

QString SessionTextSink::lastErrorText() const
{
    return session->lastErrorText();
}
