// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialmethod.h"

#include "deviceinfo.h"
#include "fuseinstructions.h"
#include "kiplo.h"
#include "portlist.h"
#include "portname.h"
#include "usbidentity.h"

#include <QStringList>
#include <QThread>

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

QString serialErrorText(const SerialPort::Failure &failure)
{
    QString reason = QString::fromLocal8Bit(failure.systemText().c_str());
    const QString group = QString::fromLocal8Bit(failure.accessGroup().c_str());
    if (failure.unknownSimulatedChip) {
        QStringList chips;
        for (const std::string &chip : PortName::simulatedChips())
            chips << QString::fromStdString(chip);
        reason = QCoreApplication::translate("ComThread", "tr_err_nosimchip")
                     .arg(chips.join(QStringLiteral(", ")));
    }
    if (failure.portInUse) {
        reason = failure.holderPid != 0 ? QCoreApplication::translate("ComThread", "tr_err_portinuseby")
                                              .arg(failure.holderPid)
                                              .arg(QString::fromLocal8Bit(failure.holderProgram.c_str()))
                                        : QCoreApplication::translate("ComThread", "tr_err_portinuse");
    }
    for (const ErrorKey &e : serialErrorKeys) {
        if (e.code != failure.code)
            continue;
        QString text = QCoreApplication::translate("ComThread", e.key) +
                       QStringLiteral(" %1 %2bps")
                           .arg(QString::fromLocal8Bit(failure.path.c_str()), QString::number(failure.rate));
        // The system's reason tells a missing device from a forbidden one;
        // for the simulator, a chip it lacks from a port already open.
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        if (!group.isEmpty())
            text +=
                QLatin1Char('\n') + QCoreApplication::translate("ComThread", "tr_err_accessgroup").arg(group);
        return text;
    }
    return QStringLiteral("Undefined General Error.");
}

SerialMethod::SerialMethod(const MethodInfo &row, QMutex &mutex) : ProgrammingMethod(row, mutex) {}

SerialMethod::~SerialMethod() = default;

// ---------------------------------------------------------------------------
// The port

bool SerialMethod::open(const Connection &connection)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    port.setSpiDelay(connection.spiDelayUs);
    if (port.isOpen()) {
        if (!port.purge()) {
            errorString = portErrorText(port);
            return false;
        }
        clear();
        return true;
    }
    if (!port.open(connection.port.toLocal8Bit().constData(), connection.baudRate, openOptions())) {
        errorString = portErrorText(port);
        return false;
    }
    portLabel = QString::fromLocal8Bit(port.label().c_str());
    portPath = QString::fromLocal8Bit(port.path());
    portRate = port.rate();
    portOpened(port);
    return true;
}

void SerialMethod::adoptLine(SerialLine *line, const Connection &connection)
{
    PortLock held = lockPort();
    port.adopt(line, connection.baudRate);
    port.setSpiDelay(connection.spiDelayUs);
    portLabel = portPath = QStringLiteral("line");
    portRate = connection.baudRate;
}

void SerialMethod::close()
{
    PortLock held = lockPort();
    port.purge();
    clear();
    port.close();
}

bool SerialMethod::isOpen() const
{
    return port.isOpen();
}

bool SerialMethod::purge()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    if (!port.purge()) {
        errorString = portErrorText(port);
        return false;
    }
    clear();
    return true;
}

QString SerialMethod::linkName() const
{
    return portPath;
}

int SerialMethod::linkRate() const
{
    return portRate;
}

bool SerialMethod::linkFailed() const
{
    return port.lineFailed();
}

QString SerialMethod::linkErrorText()
{
    return portErrorText();
}

void SerialMethod::drain(SerialPort &port)
{
    port.purge();
    unsigned char scrap[256];
    for (int waiting = port.bytesWaiting(); waiting > 0; waiting = port.bytesWaiting()) {
        if (port.read(scrap, qMin(waiting, int(sizeof scrap))) == 0)
            break;
    }
    port.takeFailure();
}

QString SerialMethod::portErrorText()
{
    PortLock held = lockPort();
    return held ? portErrorText(*held) : QCoreApplication::translate("ComThread", "tr_err_portbusy");
}

bool SerialMethod::targetTextWaiting()
{
    PortLock held = lockPort();
    return held && held->bytesWaiting() > 0;
}

// ---------------------------------------------------------------------------
// Exchanges

bool SerialMethod::failExchange(Exchange result)
{
    if (result == Exchange::Busy)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    errorString = portErrorText();
    return false;
}

SerialMethod::Exchange SerialMethod::exchange(unsigned char *reply, unsigned char b0, unsigned char b1,
                                              unsigned char b2, unsigned char b3)
{
    PortLock held = lockPort();
    if (!held)
        return Exchange::Busy;
    const unsigned char frame[4] = {b0, b1, b2, b3};
    return exchangeLocked(*held, reply, frame);
}

bool SerialMethod::failSilent(const QString &text)
{
    errorString = QCoreApplication::translate("ComThread", "tr_err_onport").arg(portLabel, text);
    PortInfo usb;
    if (suggestsStk500() && PortList::find(portPath, &usb) && UsbIdentity::likelyArduino(usb.vid, usb.pid))
        errorString += QLatin1Char('\n') +
                       QCoreApplication::translate("ComThread", "tr_err_trystk500").arg(PortList::label(usb));
    return false;
}

// ---------------------------------------------------------------------------
// The operations built on the serial programming instructions

bool SerialMethod::programEnable()
{
    unsigned char reply[4] = {};
    exchange(reply, 0xAC, 0x53, 0x00, 0x00);
    if (reply[2] == 0x53)
        return true;
    return failSilent(QCoreApplication::translate("ComThread", "tr_err_setprg_enabled") +
                      QString::asprintf(" %02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]));
}

bool SerialMethod::readSignature(QString *signature)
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

bool SerialMethod::readFuses(const DeviceInfo &device, unsigned char *values)
{
    unsigned char read[DeviceInfo::FuseGroupCount];
    std::copy(values, values + DeviceInfo::FuseGroupCount, read);
    for (int group : device.fuseGroups) {
        const FuseInstructions &instructions = fuseInstructions(group);
        unsigned char reply[4] = {};
        const Exchange result = exchange(reply, instructions.read[0], instructions.read[1], 0x00, 0x00);
        if (result != Exchange::Done)
            return failExchange(result);
        read[group] = reply[3];
    }
    std::copy(read, read + DeviceInfo::FuseGroupCount, values);
    return true;
}

bool SerialMethod::writeFuses(const DeviceInfo &device, const unsigned char *values)
{
    for (int group : device.fuseGroups) {
        const FuseInstructions &instructions = fuseInstructions(group);
        const Exchange result = exchange(nullptr, 0xAC, instructions.write, 0x00, values[group]);
        if (result != Exchange::Done)
            return failExchange(result);
        // The chip takes no instruction while it programs the fuse byte.
        QThread::msleep(fuseWriteWaitMs);
    }
    return true;
}

bool SerialMethod::readLockBits(unsigned char *value)
{
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, 0x58, 0x00, 0x00, 0x00);
    if (result != Exchange::Done)
        return failExchange(result);
    *value = reply[3];
    return true;
}

bool SerialMethod::writeLockBits(unsigned char value)
{
    const Exchange result = exchange(nullptr, 0xAC, 0xE0, 0x00, value);
    if (result != Exchange::Done)
        return failExchange(result);
    QThread::msleep(fuseWriteWaitMs);
    return true;
}

bool SerialMethod::readCalibration(int index, unsigned char *value)
{
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, 0x38, 0x00, static_cast<unsigned char>(index), 0x00);
    if (result != Exchange::Done)
        return failExchange(result);
    *value = reply[3];
    return true;
}

bool SerialMethod::readPins(int states[6])
{
    int cts = 0;
    int dsr = 0;
    {
        // The monitor job may be using the port at the same time.
        PortLock held = lockPort();
        if (!held)
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
        if (!held->modemStatus(&cts, &dsr, nullptr, nullptr)) {
            errorString = portErrorText(*held);
            return false;
        }
    }
    if (dsr)
        states[4] = PinState::High;
    if (cts)
        states[5] = PinState::High;
    return true;
}

bool SerialMethod::chipErase()
{
    const Exchange result = exchange(nullptr, 0xAC, 0x80, 0x00, 0x00);
    return result == Exchange::Done || failExchange(result);
}

bool SerialMethod::writeEepromByte(int address, unsigned char value)
{
    const Exchange result = exchange(nullptr, 0xC0, high(address), low(address), value);
    return result == Exchange::Done || failExchange(result);
}

// ---------------------------------------------------------------------------
// Flash past 128 KiB

bool SerialMethod::needsExtendedAddress(const DeviceInfo &device)
{
    return device.flashSize() / 2 > (1 << extendedWordBits);
}

void SerialMethod::beginJob(const DeviceInfo &device)
{
    extendedAddressing = needsExtendedAddress(device);
    extendedByte = -1;
}

int SerialMethod::extendedByteFor(int wordAddress) const
{
    if (!extendedAddressing)
        return -1;
    const int value = (wordAddress >> extendedWordBits) & 0xFF;
    return value == extendedByte ? -1 : value;
}

bool SerialMethod::loadExtendedAddress(int wordAddress)
{
    const int value = extendedByteFor(wordAddress);
    if (value < 0)
        return true;
    const Exchange result = exchange(nullptr, 0x4D, 0x00, static_cast<unsigned char>(value), 0x00);
    if (result != Exchange::Done)
        return failExchange(result);
    extendedByte = value;
    return true;
}
