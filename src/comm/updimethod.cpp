// SPDX-License-Identifier: GPL-3.0-or-later
#include "updimethod.h"

#include "deviceinfo.h"
#include "kiplo.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr char synch = 0x55;

// Control and status registers.
constexpr int csStatusA = 0x00;
constexpr int csCtrlA = 0x02;
constexpr int csCtrlB = 0x03;
constexpr int asiKeyStatus = 0x07;
constexpr int asiResetReq = 0x08;
constexpr int asiCtrlA = 0x09;
constexpr int asiSysStatus = 0x0B;

// CTRLA: no ACKs (RSD), a guard time of 2 bits (GTVAL 6). CTRLB: collision
// detection off, as the echo is the wire's own; UPDIDIS ends the session.
constexpr unsigned char ctrlaFast = 0x08 | 0x06;
constexpr unsigned char ctrlbCcdetdis = 0x08;
constexpr unsigned char ctrlbUpdidis = 0x04;
constexpr unsigned char keyChipErase = 0x08;
constexpr unsigned char keyNvmProg = 0x10;
constexpr unsigned char sysLockStatus = 0x01;
constexpr unsigned char sysNvmProg = 0x08;
constexpr unsigned char resetSignature = 0x59;

// The UPDI follows about f_UPDI / 17.8: 225 kbps at the 4 MHz it starts
// with, 450 kbps at 8 MHz, 900 kbps at 16 MHz, 1.8 Mbps at 32 MHz (AVR Dx
// and Ex only). The rate the link starts at is one every clock follows.
constexpr int ratePerMegahertz = 56250;
constexpr int startRate = 115200;
// Each BREAK longer than a frame at the slowest rate the UPDI follows; sent
// as a 0x00 at 300 baud, which every adapter carries.
constexpr int breakMs = 25;

// The NVM controller.
constexpr int nvmctrl = 0x1000;
constexpr unsigned char busyBits = 0x03; // FBUSY, EEBUSY
// Version 0: page write, page erase-write, write fuse; DATA and ADDR.
constexpr unsigned char v0Wp = 0x01;
constexpr unsigned char v0Erwp = 0x03;
constexpr unsigned char v0Wfu = 0x07;
constexpr unsigned char v0ChipErase = 0x05;
constexpr int v0Data = nvmctrl + 0x06;
constexpr int v0Addr = nvmctrl + 0x08;
// Versions 2 and 3.
constexpr unsigned char noCommand = 0x00;
constexpr unsigned char chipEraseCommand = 0x20;
constexpr unsigned char v2FlashWrite = 0x02;
constexpr unsigned char v2EepromEraseWrite = 0x13;
constexpr unsigned char v3FlashPageWrite = 0x04;
constexpr unsigned char v3EepromPageEraseWrite = 0x15;

// The NVM controller is done with a page within the data sheets' times and
// more; a chip erase through the key within half a second.
constexpr int nvmTimeoutMs = 200;
constexpr int eraseTimeoutMs = 1000;
constexpr int programmingTimeoutMs = 100;
// The data sheets' typical times: a page written (versions 0 and 3), a page
// erased and written, an AVR Dx's EEPROM byte.
constexpr std::chrono::microseconds pageWriteTime{2000};
constexpr std::chrono::microseconds pageEraseWriteTime{4000};
constexpr std::chrono::microseconds dxEepromByteTime{11000};
// An AVR Dx writes a flash word in 70 us; at this rate its next two bytes
// take 104 us.
constexpr std::chrono::microseconds dxWordTime{70};
constexpr int dxWriteRate = 230400;
// Reads in blocks of REPEAT's 256 words.
constexpr int largestBlock = 512;

const unsigned char unlockedKey[4] = {0x5C, 0xC5, 0xC5, 0x5C};

} // namespace

UpdiMethod::UpdiMethod(const MethodInfo &row, QMutex &mutex) : SerialMethod(row, mutex) {}

SerialPort::OpenOptions UpdiMethod::openOptions() const
{
    SerialPort::OpenOptions options;
    options.board = Simulator::Board::Updi;
    options.modemLinesOptional = true;
    options.updiFraming = true;
    options.settleMs = 10;
    return options;
}

void UpdiMethod::portOpened(SerialPort &port)
{
    // A link starts afresh on a port opened anew, at the rate it was opened with.
    wantedRate = port.rate();
    slowedForPages = false;
    linked = false;
    programming = false;
    unheard.clear();
}

// ---------------------------------------------------------------------------
// The wire

bool UpdiMethod::sendAhead(SerialPort &port, const QByteArray &out)
{
    if (!port.write(reinterpret_cast<const unsigned char *>(out.constData()), out.size())) {
        errorString = portErrorText(port);
        return false;
    }
    unheard += out;
    return true;
}

bool UpdiMethod::transact(SerialPort &port, const QByteArray &sent, int answerBytes, QByteArray *answer,
                          int allowanceMs)
{
    const QString where = QString::fromLocal8Bit(port.label().c_str());
    if (!port.write(reinterpret_cast<const unsigned char *>(sent.constData()), sent.size())) {
        errorString = portErrorText(port);
        return false;
    }
    // What went ahead is heard with this.
    const QByteArray out = unheard + sent;
    unheard.clear();
    // Every byte comes back on the shared wire; a byte heard other than
    // sent is the chip (or another driver) talking at the same time, or a
    // broken wire. What is not heard at all reads as its complement here.
    QByteArray echo(out.size(), '\0');
    for (int i = 0; i < out.size(); ++i)
        echo[i] = char(~out.at(i));
    const bool whole = port.read(reinterpret_cast<unsigned char *>(echo.data()), echo.size()) == echo.size();
    if (port.lineFailed()) {
        errorString = portErrorText(port);
        return false;
    }
    port.takeFailure();
    if (!whole && echo.at(0) != out.at(0))
        return failText(QCoreApplication::translate("ComThread", "tr_err_updi_noecho").arg(where));
    if (echo != out) {
        int at = 0;
        while (at < out.size() && echo.at(at) == out.at(at))
            ++at;
        return failText(
            QCoreApplication::translate("ComThread", "tr_err_updi_echo")
                .arg(where, QString::asprintf("%02X", quint8(out.at(at))),
                     whole ? QString::asprintf("%02X", quint8(echo.at(at))) : QStringLiteral("--")));
    }
    if (answerBytes == 0)
        return true;
    answer->resize(answerBytes);
    const int interval = port.readInterval();
    port.setReadInterval(std::max(interval, allowanceMs));
    const int got = port.read(reinterpret_cast<unsigned char *>(answer->data()), answerBytes);
    port.setReadInterval(interval);
    if (port.lineFailed()) {
        errorString = portErrorText(port);
        return false;
    }
    port.takeFailure();
    chipSilent = got != answerBytes;
    if (chipSilent)
        return failText(QCoreApplication::translate("ComThread", "tr_err_updi_silent").arg(where));
    return true;
}

bool UpdiMethod::doubleBreak(SerialPort &port, bool callDriver)
{
    pointerAt = -1;
    for (int i = 0; i < 2; ++i) {
        if (!port.sendBreak(breakMs, callDriver)) {
            errorString = portErrorText(port);
            return false;
        }
    }
    port.purge();
    return true;
}

bool UpdiMethod::setLineRate(SerialPort &port, int rate)
{
    if (port.rate() == rate || port.setRate(rate))
        return true;
    errorString = portErrorText(port);
    return false;
}

// ---------------------------------------------------------------------------
// Instructions

QByteArray UpdiMethod::address(int value)
{
    // Two bytes reach the first 64 KiB on every UPDI; three the rest.
    QByteArray bytes;
    bytes.append(char(value)).append(char(value >> 8));
    if (value > 0xFFFF)
        bytes.append(char(value >> 16));
    return bytes;
}

QByteArray UpdiMethod::lds(int at)
{
    QByteArray bytes;
    bytes.append(synch).append(char(at > 0xFFFF ? 0x08 : 0x04));
    return bytes + address(at);
}

QByteArray UpdiMethod::sts(int at, unsigned char value)
{
    QByteArray bytes;
    bytes.append(synch).append(char(at > 0xFFFF ? 0x48 : 0x44));
    return bytes + address(at) + char(value);
}

QByteArray UpdiMethod::stPointer(int at)
{
    QByteArray bytes;
    bytes.append(synch).append(char(at > 0xFFFF ? 0x6A : 0x69));
    return bytes + address(at);
}

QByteArray UpdiMethod::repeat(int count)
{
    QByteArray bytes;
    if (count > 1)
        bytes.append(synch).append(char(0xA0)).append(char(count - 1));
    return bytes;
}

QByteArray UpdiMethod::stcs(int reg, unsigned char value)
{
    QByteArray bytes;
    return bytes.append(synch).append(char(0xC0 | reg)).append(char(value));
}

QByteArray UpdiMethod::ldcs(int reg)
{
    QByteArray bytes;
    return bytes.append(synch).append(char(0x80 | reg));
}

QByteArray UpdiMethod::key(const char *text)
{
    // The key goes least significant byte first: its text backwards.
    QByteArray bytes;
    bytes.append(synch).append(char(0xE0));
    for (int i = 7; i >= 0; --i)
        bytes.append(text[i]);
    return bytes;
}

bool UpdiMethod::readCs(SerialPort &port, int reg, unsigned char *value)
{
    QByteArray answer;
    if (!transact(port, ldcs(reg), 1, &answer))
        return false;
    *value = static_cast<unsigned char>(answer.at(0));
    return true;
}

bool UpdiMethod::readBlock(SerialPort &port, int at, int size, char *out)
{
    pointerAt = -1;
    for (int done = 0; done < size;) {
        const int n = std::min(size - done, largestBlock);
        // Words where the block allows: REPEAT counts to 256 of them.
        const bool words = n % 2 == 0 && n > 1;
        QByteArray request = stPointer(at + done) + repeat(words ? n / 2 : std::min(n, 256));
        const int taken = words ? n : std::min(n, 256);
        request.append(synch).append(char(words ? 0x25 : 0x24));
        QByteArray answer;
        if (!transact(port, request, taken, &answer))
            return false;
        std::copy(answer.constBegin(), answer.constEnd(), out + done);
        done += taken;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The link and programming mode

bool UpdiMethod::startLink(SerialPort &port)
{
    if (linked)
        return true;
    if (wantedRate == 0)
        wantedRate = port.rate();
    const QString where = QString::fromLocal8Bit(port.label().c_str());
    const int defaultLimit = 4 * ratePerMegahertz;
    if (!setLineRate(port, wantedRate > defaultLimit ? startRate : wantedRate))
        return false;
    slowedForPages = false;
    // The driver's BREAK first; an adapter that takes the call and sends
    // nothing leaves a UPDI in its error state silent, which a 0x00 at 300
    // baud then reaches.
    const QByteArray setup = stcs(csCtrlB, ctrlbCcdetdis) + stcs(csCtrlA, ctrlaFast);
    unsigned char status = 0;
    chipSilent = false;
    bool answered = doubleBreak(port, true) && transact(port, setup) && readCs(port, csStatusA, &status);
    if (!answered && chipSilent && !port.lineFailed())
        answered = doubleBreak(port, false) && transact(port, setup) && readCs(port, csStatusA, &status);
    if (!answered)
        return false;
    if ((status >> 4) == 0)
        return failText(QCoreApplication::translate("ComThread", "tr_err_updi_silent").arg(where));
    QByteArray block;
    QByteArray request;
    request.append(synch).append(char(0xE5));
    if (!transact(port, request, 16, &block))
        return false;
    sib = QString::fromLatin1(block).trimmed();
    const QString family = sib.left(7).trimmed();
    const int p = sib.indexOf(QLatin1String("P:"));
    layout = Layout();
    layout.nvmVersion = p >= 0 ? sib.mid(p + 2, 1).toInt() : 0;
    const bool firstFamilies = layout.nvmVersion == 0;
    layout.flashBase = !firstFamilies ? 0x800000 : family == QLatin1String("megaAVR") ? 0x4000 : 0x8000;
    layout.fuseBase = firstFamilies ? 0x1280 : 0x1050;
    layout.lockBase = firstFamilies ? 0x128A : 0x1040;
    if (wantedRate > defaultLimit) {
        // UPDICLKSEL: 2 for 8 MHz, 1 for 16 MHz, 0 for 32 MHz (Dx and Ex).
        const int clocks[][2] = {{2, 8}, {1, 16}, {0, 32}};
        int select = -1;
        for (const auto &clock : clocks) {
            if ((clock[1] < 32 || !firstFamilies) && wantedRate <= clock[1] * ratePerMegahertz) {
                select = clock[0];
                break;
            }
        }
        if (select < 0) {
            const int highest = (firstFamilies ? 16 : 32) * ratePerMegahertz;
            return failText(
                QCoreApplication::translate("ComThread", "tr_err_updi_rate").arg(wantedRate).arg(highest));
        }
        if (!transact(port, stcs(asiCtrlA, static_cast<unsigned char>(select))) ||
            !setLineRate(port, wantedRate) || !readCs(port, csStatusA, &status))
            return false;
    }
    linked = true;
    return true;
}

bool UpdiMethod::waitSystemStatus(SerialPort &port, unsigned char mask, unsigned char wanted, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        unsigned char status = 0;
        if (!readCs(port, asiSysStatus, &status))
            return false;
        if ((status & mask) == wanted)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
    }
}

bool UpdiMethod::enterProgramming(SerialPort &port)
{
    unsigned char status = 0;
    if (!readCs(port, asiSysStatus, &status))
        return false;
    locked = status & sysLockStatus;
    if (locked)
        return failLocked();
    if (!(status & sysNvmProg)) {
        unsigned char keys = 0;
        if (!transact(port, key("NVMProg ")) || !readCs(port, asiKeyStatus, &keys))
            return false;
        if (!(keys & keyNvmProg))
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_nvmprog"));
        if (!transact(port, stcs(asiResetReq, resetSignature) + stcs(asiResetReq, 0x00)))
            return false;
        if (!waitSystemStatus(port, sysNvmProg, sysNvmProg, programmingTimeoutMs)) {
            if (errorString.isEmpty())
                return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_nvmprog"));
            return false;
        }
    }
    programming = true;
    return true;
}

bool UpdiMethod::ensureProgramming(SerialPort &port)
{
    errorString.clear();
    if (programming)
        return true;
    return startLink(port) && enterProgramming(port);
}

bool UpdiMethod::programEnable()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    return ensureProgramming(port);
}

void UpdiMethod::leaveProgramming()
{
    PortLock held = lockPort();
    if (!held || !linked)
        return;
    SerialPort &port = *held;
    // A reset lets the chip's program run; UPDIDIS lets go of the pin.
    transact(port, stcs(asiResetReq, resetSignature) + stcs(asiResetReq, 0x00) +
                       stcs(csCtrlB, ctrlbCcdetdis | ctrlbUpdidis));
    linked = false;
    programming = false;
}

bool UpdiMethod::failText(const QString &text)
{
    unheard.clear();
    linked = false;
    pointerAt = -1;
    programming = false;
    errorString = text;
    return false;
}

bool UpdiMethod::failLocked()
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_locked"));
}

SerialMethod::Exchange UpdiMethod::exchangeLocked(SerialPort &, unsigned char *, const unsigned char *)
{
    fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_noisp"));
    return Exchange::NoReply;
}

// ---------------------------------------------------------------------------
// Signature, configuration bytes and lock

bool UpdiMethod::readSignature(QString *signature)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!ensureProgramming(port))
        return false;
    // SIGROW: the signature, then the serial number (from byte 3 on the
    // first families, from byte 16 on the Dx and Ex families).
    const bool firstFamilies = layout.nvmVersion == 0;
    QByteArray row(firstFamilies ? 13 : 32, '\0');
    if (!readBlock(port, layout.sigrowBase, row.size(), row.data()))
        return false;
    serial = QString::fromLatin1(row.mid(firstFamilies ? 3 : 16).toHex().toUpper());
    *signature += QString::fromLatin1(row.left(3).toHex().toUpper());
    return true;
}

QString UpdiMethod::chipIdentity() const
{
    if (serial.isEmpty())
        return QString();
    return QCoreApplication::translate("ComThread", "tr_msg_updi_identity").arg(sib, serial);
}

QByteArray UpdiMethod::command(unsigned char value) const
{
    return sts(nvmctrl, value);
}

bool UpdiMethod::waitNvmReady(SerialPort &port, QByteArray prefix)
{
    const int status = nvmctrl + (layout.nvmVersion == 3 ? 6 : 2);
    QElapsedTimer timer;
    timer.start();
    QByteArray out = prefix + lds(status);
    for (;;) {
        QByteArray answer;
        // An AVR Dx holds the bus, and with it the answer, while it writes.
        if (!transact(port, out, 1, &answer, 50))
            return false;
        if (!(answer.at(0) & busyBits))
            return true;
        if (timer.elapsed() > nvmTimeoutMs)
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_nvmbusy"));
        out = lds(status);
    }
}

bool UpdiMethod::writeConfigByte(SerialPort &port, int at, unsigned char value)
{
    switch (layout.nvmVersion) {
    case 0:
        return waitNvmReady(port, sts(v0Addr, static_cast<unsigned char>(at)) +
                                      sts(v0Addr + 1, static_cast<unsigned char>(at >> 8)) +
                                      sts(v0Data, value) + command(v0Wfu));
    case 2:
        return waitNvmReady(port, command(noCommand) + command(v2EepromEraseWrite) + sts(at, value)) &&
               transact(port, command(noCommand));
    default:
        return waitNvmReady(port, sts(at, value) + command(noCommand) + command(v3EepromPageEraseWrite)) &&
               transact(port, command(noCommand));
    }
}

bool UpdiMethod::readConfigBytes(const DeviceInfo &device, QByteArray *bytes)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!ensureProgramming(port))
        return false;
    int span = 0;
    for (const DeviceInfo::ConfigByte &config : device.configBytes)
        span = std::max(span, config.offset + 1);
    QByteArray row(span, '\0');
    if (!readBlock(port, layout.fuseBase, span, row.data()))
        return false;
    bytes->clear();
    for (const DeviceInfo::ConfigByte &config : device.configBytes)
        bytes->append(row.at(config.offset));
    return true;
}

bool UpdiMethod::writeConfigBytes(const DeviceInfo &device, const QByteArray &bytes)
{
    QByteArray now;
    if (!readConfigBytes(device, &now))
        return false;
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    // Only the bytes that change: each write wears the cell.
    for (int i = 0; i < std::min(bytes.size(), now.size()); ++i) {
        if (bytes.at(i) != now.at(i) &&
            !writeConfigByte(port, layout.fuseBase + device.configBytes.at(i).offset,
                             static_cast<unsigned char>(bytes.at(i))))
            return false;
    }
    return true;
}

bool UpdiMethod::readFuses(const DeviceInfo &device, unsigned char *values)
{
    QByteArray bytes;
    if (!readConfigBytes(device, &bytes))
        return false;
    std::copy(bytes.constBegin(), bytes.constEnd(), values);
    return true;
}

bool UpdiMethod::writeFuses(const DeviceInfo &device, const unsigned char *values)
{
    return writeConfigBytes(device,
                            QByteArray(reinterpret_cast<const char *>(values), device.configBytes.size()));
}

bool UpdiMethod::readLockBits(unsigned char *value)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    char byte = 0;
    if (!ensureProgramming(port) || !readBlock(port, layout.lockBase, 1, &byte))
        return false;
    *value = static_cast<unsigned char>(byte);
    return true;
}

bool UpdiMethod::writeLockBits(unsigned char value)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!ensureProgramming(port))
        return false;
    // LOCKBIT (0xC5 unlocked) on the first families; on the Dx and Ex
    // families the 32-bit key, unlocked as 0x5CC5C55C: its first byte given,
    // any other value locks.
    if (layout.nvmVersion == 0)
        return writeConfigByte(port, layout.lockBase, value);
    for (int i = 0; i < 4; ++i) {
        if (!writeConfigByte(port, layout.lockBase + i, value == unlockedKey[0] ? unlockedKey[i] : value))
            return false;
    }
    return true;
}

bool UpdiMethod::readCalibration(int, unsigned char *)
{
    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_noisp"));
}

// ---------------------------------------------------------------------------
// Erase and pages

bool UpdiMethod::chipErase()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    errorString.clear();
    const bool forWrite = eraseForWrite;
    eraseForWrite = false;
    // An unlocked chip takes the NVM controller's chip erase; the key is
    // for a locked one, and only for an erase asked for as such.
    if (ensureProgramming(port)) {
        if (layout.nvmVersion == 0)
            return waitNvmReady(port, command(v0ChipErase));
        return waitNvmReady(port, command(noCommand) + command(chipEraseCommand)) &&
               transact(port, command(noCommand));
    }
    if (!locked || forWrite)
        return false;
    errorString.clear();
    // The chip erase key works on a locked chip too, and unlocks it.
    unsigned char keys = 0;
    if (!startLink(port) || !transact(port, key("NVMErase")) || !readCs(port, asiKeyStatus, &keys))
        return false;
    if (!(keys & keyChipErase))
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_erase"));
    if (!transact(port, stcs(asiResetReq, resetSignature) + stcs(asiResetReq, 0x00)))
        return false;
    programming = false;
    if (!waitSystemStatus(port, sysLockStatus, 0, eraseTimeoutMs)) {
        if (errorString.isEmpty())
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_updi_erase"));
        return false;
    }
    locked = false;
    return enterProgramming(port);
}

bool UpdiMethod::beginWrite(const DeviceInfo &device)
{
    eraseForWrite = true;
    if (device.programmingInterface == DeviceInfo::Interface::Updi) {
        layout.nvmVersion = device.nvmVersion;
        layout.flashBase = device.flashBase;
        layout.eepromBase = device.eepromBase;
        layout.fuseBase = device.fuseBase;
        layout.lockBase = device.lockBase;
        layout.sigrowBase = device.sigrowBase;
    }
    return true;
}

bool UpdiMethod::canTransferPage(bool flash, int pageSize) const
{
    return pageSize >= 1 && pageSize <= largestBlock && (!flash || pageSize % 2 == 0);
}

bool UpdiMethod::beginPages(bool flash, int)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!ensureProgramming(port))
        return false;
    flashPages = flash;
    // An AVR Dx writes what arrives under the command in force.
    if (layout.nvmVersion == 2)
        return transact(port, command(noCommand) + command(flash ? v2FlashWrite : v2EepromEraseWrite));
    return true;
}

bool UpdiMethod::writePage(bool flash, int offset, const char *bytes, int size)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!ensureProgramming(port))
        return false;
    // An AVR Dx holds the bus for each flash word while the next bytes come:
    // faster than two bytes a word time, its receiver would overrun. The UPDI
    // takes the rate anew from each SYNCH, so the pages go slower.
    if (layout.nvmVersion == 2 && flash && lineTime(port, 2) < dxWordTime) {
        if (!setLineRate(port, dxWriteRate))
            return false;
        slowedForPages = true;
    }
    // The page, its command and the first status read in one write.
    const bool words = size % 2 == 0 && size > 1;
    // The pointer the last page left where this one starts needs no setting.
    const int at = (flash ? layout.flashBase : layout.eepromBase) + offset;
    QByteArray out = (at == pointerAt ? QByteArray() : stPointer(at)) + repeat(words ? size / 2 : size);
    pointerAt = at + size;
    out.append(synch).append(char(words ? 0x65 : 0x64)).append(bytes, size);
    // The data sheets' typical times: the status is asked for once the
    // page should be written, not all the while.
    std::chrono::microseconds typical{0};
    switch (layout.nvmVersion) {
    case 0:
        // The flash was erased before the pages; the EEPROM may have been kept.
        out += command(flash ? v0Wp : v0Erwp);
        typical = flash ? pageWriteTime : pageEraseWriteTime;
        break;
    case 2:
        // The bus waits for each word; an EEPROM byte takes its own time.
        typical = flash ? std::chrono::microseconds(0) : dxEepromByteTime;
        break;
    default:
        out += command(noCommand) + command(flash ? v3FlashPageWrite : v3EepromPageEraseWrite);
        typical = flash ? pageWriteTime : pageEraseWriteTime;
        break;
    }
    if (typical.count() == 0)
        return waitNvmReady(port, out);
    // The page crosses the line and is written before its echo is read
    // with the status: one wait for the adapter a page.
    if (!sendAhead(port, out))
        return false;
    std::this_thread::sleep_for(lineTime(port, out.size()) + typical);
    return waitNvmReady(port);
}

std::chrono::microseconds UpdiMethod::lineTime(const SerialPort &port, int bytes)
{
    // Start bit, eight data bits, parity and two stop bits.
    return std::chrono::microseconds(12000000LL * bytes / std::max(port.rate(), 1));
}

int UpdiMethod::readMemory(const ReadRequest &request, QByteArray *memory)
{
    const int base = request.flash ? layout.flashBase : layout.eepromBase;
    const int total = stretchBytes(request.stretches);
    int done = 0;
    {
        PortLock held = lockPort();
        if (!held)
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy")) ? 0 : -1;
        if (!ensureProgramming(*held))
            return -1;
        if (slowedForPages && !setLineRate(*held, wantedRate))
            return -1;
        slowedForPages = false;
    }
    for (const MemoryStretch &stretch : request.stretches) {
        for (int offset = stretch.start; offset < stretch.end(); offset += largestBlock) {
            const int n = std::min(largestBlock, stretch.end() - offset);
            {
                // The pin poll and the monitor may take the port between blocks.
                PortLock held = lockPort();
                if (!held)
                    return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy")) ? 0 : -1;
                if (!readBlock(*held, base + offset, n, memory->data() + offset))
                    return -1;
            }
            done += n;
            if (request.progress && !request.progress(done, total))
                return -1;
        }
    }
    return 0;
}
