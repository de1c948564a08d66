// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "textsink.h"

class ProgrammingSession;

// Hands the console's send line to the programming session: the bytes go to
// the running target through the monitor job's queue.
class SessionTextSink : public TextSink
{
public:
    explicit SessionTextSink(ProgrammingSession *session);

    bool sendText(const QByteArray &bytes) override;
    QString lastErrorText() const override;

private:
    ProgrammingSession *session;
};
