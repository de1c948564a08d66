// The monitor job: the target runs, queued text goes to it and what it sends
// comes back, until it is stopped or the line fails.
#include "comthread.h"

#include "bridgecommands.h"
#include "serialport.h"
#include "timedlock.h"

#include <cstring>

bool ComThread::startMonitor(QObject *newReceiver)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    sendCommand(nullptr, bridge, cmdSetTargetState, 1, 0);
    return startJob(newReceiver, Monitor, {}, {});
}

bool ComThread::stopMonitor()
{
    monitorRunning = false;
    return waitForJob();
}

bool ComThread::sendQueuedText(const QByteArray &text)
{
    // Each character is SendChar and three idle frames, 16 bytes; a pass
    // sends at most one block of them.
    unsigned char block[SerialPort::maxBlockBytes];
    for (int i = 0; i < text.size(); ++i) {
        const unsigned char frames[16] = {bridge, cmdSendChar, static_cast<unsigned char>(text[i]),
                                          0,      bridge,      bridge,
                                          0,      0,           bridge,
                                          bridge, 0,           0,
                                          bridge, bridge,      0,
                                          0};
        std::memcpy(block + 16 * i, frames, 16);
    }
    if (!port->writeBlock(block, 16 * text.size()))
        return false;
    readReply(4 * text.size(), false);
    return true;
}

void ComThread::monitor()
{
    while (monitorRunning) {
        bool sent = true;
        {
            TimedLock lock(mutex, lockTimeoutMs);
            if (lock.locked && !sendQueue.isEmpty()) {
                // A pass sends what crosses the line in about a tenth of a
                // second: a full queue would hold the port for seconds (at
                // 1800 baud for minutes), and the window's pin polling, reset
                // and stop wait for the lock meanwhile.
                const int charsPerPass = qBound(1, port->baudRate / 1600, SerialPort::maxBlockBytes / 16);
                const QByteArray text = sendQueue.left(charsPerPass);
                sendQueue.remove(0, text.size());
                sent = sendQueuedText(text);
            }
        }
        const int waiting = port->bytesWaiting();
        QByteArray text;
        bool queueEmpty = false;
        {
            TimedLock lock(mutex, lockTimeoutMs);
            if (lock.locked) {
                text = collectReceived();
                queueEmpty = sendQueue.isEmpty();
            }
        }
        if (!text.isEmpty()) {
            auto *event = new ThreadEvent(Monitor);
            event->data[0] = text;
            post(event);
        }
        // A line that failed (the adapter was pulled) ends the job instead of
        // polling a dead port for ever.
        if (!sent || port->lineFailed) {
            monitorRunning = false;
            QString why;
            {
                // The window's pin polling may be recording its own failure.
                TimedLock lock(mutex, lockTimeoutMs);
                why = errorText();
            }
            return finish(Monitor, -1, why);
        }
        if (waiting == 0 && queueEmpty)
            QThread::msleep(100);
    }
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
    finish(Monitor, 0, QString());
}
