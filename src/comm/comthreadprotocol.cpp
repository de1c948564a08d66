// The bridge protocol: one locked exchange per command, the gathering of
// replies and of the characters the running target sends, and the words for a
// serial failure.
#include "comthread.h"

#include "bridgecommands.h"
#include "portname.h"
#include "serialport.h"
#include "timedlock.h"

#include <QStringList>
#include <cstring>

namespace {

struct ErrorKey {
    int code;
    const char *key;
};
const ErrorKey serialErrorKeys[] = {
    {IoErrPort, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_port")},
    {IoErrBuffer, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_buffer")},
    {IoErrPin, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_pin")},
    {IoErrSend, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_send")},
    {IoErrReceive, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_receive")},
};

} // namespace

ComThread::Exchange ComThread::exchangeLocked(unsigned char *reply, const unsigned char frame[4])
{
    if (synchMode == SynchMode::Async) {
        if (!port->writeBlock(frame, 4))
            return Exchange::SendFailed;
        const QByteArray answer = readReply(4, false);
        if (answer.size() != 4)
            return Exchange::NoReply;
        if (reply)
            std::memcpy(reply, answer.constData(), 4);
        return Exchange::Done;
    }
    if (synchMode == SynchMode::Spi)
        return port->spiTransfer(reply, frame[0], frame[1], frame[2], frame[3]) ? Exchange::Done
                                                                                : Exchange::SendFailed;
    return Exchange::SendFailed;
}

ComThread::Exchange ComThread::exchange(unsigned char *reply, unsigned char b0, unsigned char b1,
                                        unsigned char b2, unsigned char b3)
{
    TimedLock lock(mutex, lockTimeoutMs);
    if (!lock.locked)
        return Exchange::Busy;
    const unsigned char frame[4] = {b0, b1, b2, b3};
    return exchangeLocked(reply, frame);
}

bool ComThread::sendCommand(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                            unsigned char b3)
{
    return exchange(reply, b0, b1, b2, b3) == Exchange::Done;
}

QByteArray ComThread::readReply(int length, bool raw)
{
    const int missingFrames = replyData.size() < length ? (length - replyData.size()) / 4 : 0;
    unsigned char frame[4];
    for (int got = 0; got < missingFrames;) {
        if (port->read(frame, 4) != 4)
            break;
        if (!raw && frame[0] == bridge && frame[1] == cmdReceivedChar) {
            receivedData.append(char(frame[2]));
            continue;
        }
        replyData.append(reinterpret_cast<const char *>(frame), 4);
        ++got;
    }
    if (replyData.size() < length)
        return QByteArray();
    const QByteArray answer = replyData.left(length);
    replyData.remove(0, length);
    return answer;
}

QByteArray ComThread::collectReceived()
{
    unsigned char frame[4];
    while (port->read(frame, 4) == 4) {
        if (frame[0] == bridge && frame[1] == cmdReceivedChar)
            receivedData.append(char(frame[2]));
        else
            replyData = QByteArray(reinterpret_cast<const char *>(frame), 4);
    }
    // Every byte the target sent is handed on, zero bytes included: the pipe
    // carries the target's bytes unchanged.
    QByteArray text;
    text.swap(receivedData);
    return text;
}

QString ComThread::errorText()
{
    const int code = port->lastError;
    QString reason = QString::fromLocal8Bit(port->systemErrorText().c_str());
    const QString group = QString::fromLocal8Bit(port->accessGroup().c_str());
    if (port->unknownSimulatedChip) {
        QStringList chips;
        for (const std::string &chip : PortName::simulatedChips())
            chips << QString::fromStdString(chip);
        reason = tr("tr_err_nosimchip").arg(chips.join(QStringLiteral(", ")));
    }
    port->lastError = 0;
    port->systemError = 0;
    port->unknownSimulatedChip = false;
    for (const ErrorKey &e : serialErrorKeys) {
        if (e.code != code)
            continue;
        QString text =
            tr(e.key) + QStringLiteral(" %1 %2bps")
                            .arg(QString::fromLocal8Bit(port->name), QString::number(port->baudRate));
        // The system's reason tells a missing device from a forbidden one;
        // for the simulator, a chip it lacks from a port already open.
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        if (!group.isEmpty())
            text += QLatin1Char('\n') + tr("tr_err_accessgroup").arg(group);
        return text;
    }
    return QStringLiteral("Undefined General Error.");
}

bool ComThread::fail(const char *key)
{
    errorString = tr(key);
    return false;
}

bool ComThread::failExchange(Exchange result)
{
    if (result == Exchange::Busy)
        return fail(QT_TR_NOOP("tr_err_portbusy"));
    errorString = errorText();
    return false;
}
