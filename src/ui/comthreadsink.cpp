#include "comthreadsink.h"

#include "comthread.h"

ComThreadSink::ComThreadSink(ComThread *thread) : thread(thread) {}

bool ComThreadSink::sendText(const QByteArray &bytes)
{
    return thread->sendText(bytes);
}

QString ComThreadSink::lastErrorText() const
{
    return thread->lastErrorText();
}
