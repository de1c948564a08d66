// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmingmethod.h"

#include "bridgemethod.h"
#include "deviceinfo.h"
#include "fuseinstructions.h"
#include "kiplo.h"
#include "portlist.h"
#include "portname.h"
#include "spimethod.h"
#include "stk500bootloadermethod.h"
#include "stk500ispmethod.h"
#include "stk500v2method.h"
#include "timedlock.h"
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

QString serialErrorText(SerialPort &port)
{
    const int code = port.lastError;
    QString reason = QString::fromLocal8Bit(port.systemErrorText().c_str());
    const QString group = QString::fromLocal8Bit(port.accessGroup().c_str());
    if (port.unknownSimulatedChip) {
        QStringList chips;
        for (const std::string &chip : PortName::simulatedChips())
            chips << QString::fromStdString(chip);
        reason = QCoreApplication::translate("ComThread", "tr_err_nosimchip")
                     .arg(chips.join(QStringLiteral(", ")));
    }
    if (port.portInUse) {
        reason = port.holderPid != 0 ? QCoreApplication::translate("ComThread", "tr_err_portinuseby")
                                           .arg(port.holderPid)
                                           .arg(QString::fromLocal8Bit(port.holderProgram.c_str()))
                                     : QCoreApplication::translate("ComThread", "tr_err_portinuse");
    }
    port.lastError = 0;
    port.systemError = 0;
    port.unknownSimulatedChip = false;
    port.portInUse = false;
    for (const ErrorKey &e : serialErrorKeys) {
        if (e.code != code)
            continue;
        QString text = QCoreApplication::translate("ComThread", e.key) +
                       QStringLiteral(" %1 %2bps")
                           .arg(QString::fromLocal8Bit(port.name), QString::number(port.baudRate));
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

ProgrammingMethod::ProgrammingMethod(SerialPort &port, QMutex &mutex) : port(port), mutex(mutex) {}

ProgrammingMethod::~ProgrammingMethod() = default;

ProgrammingMethod *ProgrammingMethod::create(int mode, SerialPort &port, QMutex &mutex, int variant)
{
    switch (mode) {
    case SynchMode::Async:
        return new BridgeMethod(port, mutex);
    case SynchMode::Spi:
        return new SpiMethod(port, mutex);
    case SynchMode::Stk500:
        if (variant == Stk500Variant::IspSketch)
            return new Stk500IspMethod(port, mutex);
        return new Stk500BootloaderMethod(port, mutex);
    case SynchMode::Stk500v2:
        return new Stk500v2Method(port, mutex, variant);
    default:
        return nullptr;
    }
}

bool ProgrammingMethod::fail(const char *key)
{
    errorString = QCoreApplication::translate("ComThread", key);
    return false;
}

bool ProgrammingMethod::failExchange(Exchange result)
{
    if (result == Exchange::Busy)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    errorString = portErrorText();
    return false;
}

ProgrammingMethod::Exchange ProgrammingMethod::exchange(unsigned char *reply, unsigned char b0,
                                                        unsigned char b1, unsigned char b2, unsigned char b3)
{
    TimedLock lock(mutex, lockTimeoutMs);
    if (!lock.locked)
        return Exchange::Busy;
    const unsigned char frame[4] = {b0, b1, b2, b3};
    return exchangeLocked(reply, frame);
}

bool ProgrammingMethod::bridgeVersion(int *)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}

bool ProgrammingMethod::programEnable()
{
    unsigned char reply[4] = {};
    exchange(reply, 0xAC, 0x53, 0x00, 0x00);
    if (reply[2] == 0x53)
        return true;
    return failSilent(QCoreApplication::translate("ComThread", "tr_err_setprg_enabled") +
                      QString::asprintf(" %02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]));
}

bool ProgrammingMethod::failSilent(const QString &text)
{
    errorString = QCoreApplication::translate("ComThread", "tr_err_onport")
                      .arg(QString::fromLocal8Bit(port.label().c_str()), text);
    PortInfo usb;
    if (suggestsStk500() && PortList::find(QString::fromLocal8Bit(port.name), &usb) &&
        UsbIdentity::likelyArduino(usb.vid, usb.pid))
        errorString += QLatin1Char('\n') +
                       QCoreApplication::translate("ComThread", "tr_err_trystk500").arg(PortList::label(usb));
    return false;
}

bool ProgrammingMethod::readSignature(QString *signature)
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

bool ProgrammingMethod::readFuses(const DeviceInfo &device, unsigned char *values)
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

bool ProgrammingMethod::writeFuses(const DeviceInfo &device, const unsigned char *values)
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

bool ProgrammingMethod::readLockBits(unsigned char *value)
{
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, 0x58, 0x00, 0x00, 0x00);
    if (result != Exchange::Done)
        return failExchange(result);
    *value = reply[3];
    return true;
}

bool ProgrammingMethod::writeLockBits(unsigned char value)
{
    const Exchange result = exchange(nullptr, 0xAC, 0xE0, 0x00, value);
    if (result != Exchange::Done)
        return failExchange(result);
    QThread::msleep(fuseWriteWaitMs);
    return true;
}

bool ProgrammingMethod::readCalibration(int index, unsigned char *value)
{
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, 0x38, 0x00, static_cast<unsigned char>(index), 0x00);
    if (result != Exchange::Done)
        return failExchange(result);
    *value = reply[3];
    return true;
}

bool ProgrammingMethod::resetTarget(bool)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}

bool ProgrammingMethod::readPins(int states[6])
{
    int cts = 0;
    int dsr = 0;
    {
        // The monitor job may be using the port at the same time.
        TimedLock lock(mutex, lockTimeoutMs);
        if (!lock.locked)
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
        if (!port.modemStatus(&cts, &dsr, nullptr, nullptr)) {
            errorString = portErrorText();
            return false;
        }
    }
    if (dsr)
        states[4] = PinState::High;
    if (cts)
        states[5] = PinState::High;
    return true;
}

bool ProgrammingMethod::setPinDirections(const int *)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}

bool ProgrammingMethod::setPinLevels(const int *)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}

bool ProgrammingMethod::startTarget()
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}

int ProgrammingMethod::charsPerPass() const
{
    return 1;
}

bool ProgrammingMethod::sendToTarget(const QByteArray &)
{
    return false;
}

QByteArray ProgrammingMethod::receiveFromTarget()
{
    return QByteArray();
}

void ProgrammingMethod::stopTarget() {}

bool ProgrammingMethod::canTransferPage(bool flash, int pageSize) const
{
    // Flash pages are written a word at a time.
    return pageSize >= 1 && (!flash || pageSize % 2 == 0);
}

bool ProgrammingMethod::writesEepromBytes(const DeviceInfo &device) const
{
    return device.eepromByteMode;
}

bool ProgrammingMethod::chipErase()
{
    const Exchange result = exchange(nullptr, 0xAC, 0x80, 0x00, 0x00);
    return result == Exchange::Done || failExchange(result);
}

bool ProgrammingMethod::beginPages(bool, int)
{
    return true;
}

bool ProgrammingMethod::writeEepromByte(int address, unsigned char value)
{
    const Exchange result = exchange(nullptr, 0xC0, high(address), low(address), value);
    return result == Exchange::Done || failExchange(result);
}

bool ProgrammingMethod::needsExtendedAddress(const DeviceInfo &device)
{
    return device.flashSize() / 2 > (1 << extendedWordBits);
}

void ProgrammingMethod::setExtendedAddressing(bool on)
{
    extendedAddressing = on;
    extendedByte = -1;
}

int ProgrammingMethod::extendedByteFor(int wordAddress) const
{
    if (!extendedAddressing)
        return -1;
    const int value = (wordAddress >> extendedWordBits) & 0xFF;
    return value == extendedByte ? -1 : value;
}

bool ProgrammingMethod::loadExtendedAddress(int wordAddress)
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

bool ProgrammingMethod::writePage(bool, int, const char *, int)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_spinotsupported"));
}
