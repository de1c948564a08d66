#pragma once

#include "textsink.h"

class ComThread;

// Hands the console's send line to the communication thread: the bytes go to
// the running target through the monitor job's queue.
class ComThreadSink : public TextSink
{
public:
    explicit ComThreadSink(ComThread *thread);

    bool sendText(const QByteArray &bytes) override;
    QString lastErrorText() const override;

private:
    ComThread *thread;
};
