// The short operations, run on the caller's thread: the port, the bridge,
// the target's signature and fuses, reset, the bridge pins, text for the
// running target.
#include "comthread.h"

#include "bridgecommands.h"
#include "serialport.h"
#include "timedlock.h"

#include <cstring>

bool ComThread::openPort(const QString &portName, int baudRate, int mode, int spiDelayUs)
{
    if (!device)
        return fail(QT_TR_NOOP("tr_err_devnotselected"));
    synchMode = mode;
    port->spiDelay = spiDelayUs;
    if (port->isOpen()) {
        port->purge();
        return true;
    }
    if (port->open(portName.toLatin1().constData(), baudRate))
        return true;
    errorString = errorText();
    return false;
}

void ComThread::closePort()
{
    purge();
    port->close();
}

bool ComThread::purge()
{
    if (!port->purge()) {
        errorString = errorText();
        return false;
    }
    sendQueue.clear();
    receivedData.clear();
    replyData.clear();
    return true;
}

bool ComThread::readBridgeVersion(int *version)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
    unsigned char reply[4] = {};
    sendCommand(reply, bridge, cmdBridgeVersion, 0, 0);
    if (reply[0] != bridge || reply[1] != cmdBridgeVersion)
        return fail(QT_TR_NOOP("tr_err_br_responce"));
    *version = reply[2];
    return true;
}

bool ComThread::programEnable()
{
    unsigned char reply[4] = {};
    sendCommand(reply, 0xAC, 0x53, 0x00, 0x00);
    if (reply[2] == 0x53)
        return true;
    errorString = tr("tr_err_setprg_enabled") +
                  QString::asprintf(" %02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]);
    return false;
}

bool ComThread::readSignature(QString *signature)
{
    // A byte whose exchange failed is not a reading: the whole signature fails.
    unsigned char reply[4] = {};
    QString text;
    for (unsigned char i = 0; i < 3; ++i) {
        const Exchange result = exchange(reply, 0x30, 0x00, i, 0x00);
        if (result != Exchange::Done)
            return failExchange(result);
        text += QString::asprintf("%02X", reply[3]);
    }
    *signature += text;
    return true;
}

bool ComThread::readFuses(unsigned char fuses[3])
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    static const unsigned char instructions[3][2] = {{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}};
    unsigned char values[3];
    for (int i = 0; i < 3; ++i) {
        unsigned char reply[4] = {};
        const Exchange result = exchange(reply, instructions[i][0], instructions[i][1], 0x00, 0x00);
        if (result != Exchange::Done)
            return failExchange(result);
        values[i] = reply[3];
    }
    std::memcpy(fuses, values, 3);
    return true;
}

bool ComThread::writeFuses(const unsigned char fuses[3])
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    static const unsigned char selectors[3] = {0xA0, 0xA8, 0xA4};
    for (int i = 0; i < 3; ++i) {
        const Exchange result = exchange(nullptr, 0xAC, selectors[i], 0x00, fuses[i]);
        if (result != Exchange::Done)
            return failExchange(result);
    }
    return true;
}

bool ComThread::resetTarget(bool keepRunning)
{
    if (synchMode != SynchMode::Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    if (keepRunning) {
        sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
        if (sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0))
            return true;
        errorString = errorText();
        return false;
    }
    sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0);
    sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
    if (programEnable())
        return true;
    // A serial failure explains the refusal better; without one the text of
    // Programming Enable (with the four reply bytes) stays.
    if (port->lastError != 0)
        errorString = errorText();
    return false;
}

bool ComThread::readPins(int states[6])
{
    for (int k = 0; k < 6; ++k)
        states[k] = PinState::Low;
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    int cts = 0;
    int dsr = 0;
    {
        // The monitor job may be using the port at the same time.
        TimedLock lock(mutex, lockTimeoutMs);
        if (!lock.locked)
            return fail(QT_TR_NOOP("tr_err_portbusy"));
        if (!port->modemStatus(&cts, &dsr, nullptr, nullptr)) {
            errorString = errorText();
            return false;
        }
    }
    if (dsr)
        states[4] = PinState::High;
    if (cts)
        states[5] = PinState::High;
    if (synchMode == SynchMode::Spi)
        return true;
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, bridge, cmdReadPins, 0, 0);
    if (result != Exchange::Done)
        return failExchange(result);
    for (int k = 0; k < 4; ++k) {
        if (reply[2] & (1u << k))
            states[k] = PinState::High;
    }
    return true;
}

bool ComThread::setPinDirections(const int functions[4])
{
    if (synchMode != SynchMode::Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (functions[k] == PinFunction::Momentary || functions[k] == PinFunction::Alternate)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinDirections, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

bool ComThread::setPinLevels(const int states[4])
{
    if (synchMode != SynchMode::Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (states[k] == PinState::High || states[k] == PinState::PullUp)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinLevels, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

bool ComThread::sendText(const QByteArray &bytes)
{
    if (!monitorRunning)
        return fail(QT_TR_NOOP("tr_err_targetnotrunning"));
    TimedLock lock(mutex, lockTimeoutMs);
    if (!lock.locked)
        return fail(QT_TR_NOOP("tr_err_portbusy"));
    if (sendQueue.size() + bytes.size() > maxSendQueue)
        return fail(QT_TR_NOOP("tr_err_sendqueuefull"));
    sendQueue.append(bytes);
    return true;
}
