// SPDX-License-Identifier: GPL-3.0-or-later
#include "stk500v2method.h"

#include "deviceinfo.h"
#include "fuseinstructions.h"
#include "kiplo.h"

#include <QThread>

namespace {

constexpr char messageStart = 0x1B;
constexpr char token = 0x0E;

constexpr unsigned char cmdSignOn = 0x01;
constexpr unsigned char cmdGetParameter = 0x03;
constexpr unsigned char cmdLoadAddress = 0x06;
constexpr unsigned char cmdEnterProgmode = 0x10;
constexpr unsigned char cmdLeaveProgmode = 0x11;
constexpr unsigned char cmdChipErase = 0x12;
constexpr unsigned char cmdProgramFlash = 0x13;
constexpr unsigned char cmdReadFlash = 0x14;
constexpr unsigned char cmdProgramEeprom = 0x15;
constexpr unsigned char cmdReadEeprom = 0x16;
constexpr unsigned char cmdProgramFuse = 0x17;
constexpr unsigned char cmdReadFuse = 0x18;
constexpr unsigned char cmdProgramLock = 0x19;
constexpr unsigned char cmdReadLock = 0x1A;
constexpr unsigned char cmdReadSignature = 0x1B;
constexpr unsigned char cmdReadOsccal = 0x1C;
constexpr unsigned char cmdSpiMulti = 0x1D;
constexpr unsigned char statusOk = 0x00;
constexpr unsigned char parameterHardware = 0x90;
// The hardware version the Mega's boot loader reports; programmers report
// their own (the STK500: 2).
constexpr unsigned char megaLoaderHardware = 0x0F;

// Program and Read carry at most this many bytes (the boot loader's buffer
// holds 285 bytes of a message).
constexpr int largestPage = 256;
// The boot section the Mega's fuses set: 4096 words.
constexpr int bootSection = 0x2000;

// Commands the board carries out at once: the line's silence plus a margin.
constexpr int promptMs = 100;
// Sign On is tried for about a second and a half from a reset: the Mega
// starts 65 ms after it, and what is sent before is lost.
constexpr int signOnWindowMs = 1500;
constexpr int resetPulseMs = 50;
constexpr int startWaitMs = 100;
constexpr int attemptMs = 200;
// The boot loader leaves for the application after about three seconds
// without a byte; a job that begins later resets it first.
constexpr int listeningMs = 1500;
// Enter Programming Mode: timeout 200 ms, 100 ms for the chip to settle,
// 25 ms between attempts, 32 attempts, no byte delay, 0x53 echoed as the
// third byte of Programming Enable (AC 53 00 00) — every AVR's values.
const unsigned char enterProgmode[] = {
    cmdEnterProgmode, 200, 100, 25, 32, 0, 0x53, 3, 0xAC, 0x53, 0x00, 0x00};
constexpr int enterAllowanceMs = 1200;
// Chip Erase waits 55 ms (the longest tWD_ERASE of the catalogue's chips
// with margin) rather than polling.
constexpr int eraseDelayMs = 55;
// A page's own time: 4.5 ms to write it by serial programming, 9 ms to
// erase and write it by SPM, with margin; an EEPROM byte 3.4 ms.
constexpr int pageAllowanceMs = 100;

// Program Flash: page mode, write the page at the end, RDY/BSY polling;
// Load Program Memory Page, Write Program Memory Page, Read Program Memory.
const unsigned char flashProgram[] = {0xC1, 10, 0x40, 0x4C, 0x20, 0x00, 0x00};
// Program EEPROM in pages: Load EEPROM Memory Page, Write EEPROM Memory Page.
const unsigned char eepromPageProgram[] = {0xC1, 10, 0xC1, 0xC2, 0xA0, 0x00, 0x00};
// Program EEPROM a byte at a time: word mode, RDY/BSY polling, Write EEPROM Memory.
const unsigned char eepromByteProgram[] = {0x08, 10, 0xC0, 0x00, 0xA0, 0xFF, 0xFF};

struct CommandName {
    unsigned char command;
    const char *key;
};
const CommandName commandNames[] = {
    {cmdSignOn, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_signon")},
    {cmdGetParameter, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_getparameter")},
    {cmdLoadAddress, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_loadaddress")},
    {cmdEnterProgmode, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_enterprogmode")},
    {cmdLeaveProgmode, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_leaveprogmode")},
    {cmdChipErase, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_chiperase")},
    {cmdProgramFlash, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_programflash")},
    {cmdReadFlash, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readflash")},
    {cmdProgramEeprom, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_programeeprom")},
    {cmdReadEeprom, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readeeprom")},
    {cmdProgramFuse, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_programfuse")},
    {cmdReadFuse, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readfuse")},
    {cmdProgramLock, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_programlock")},
    {cmdReadLock, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readlock")},
    {cmdReadSignature, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readsignature")},
    {cmdReadOsccal, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_readosccal")},
    {cmdSpiMulti, QT_TRANSLATE_NOOP("ComThread", "tr_stk500v2_spimulti")},
};

QString commandName(unsigned char command)
{
    for (const CommandName &c : commandNames) {
        if (c.command == command)
            return QCoreApplication::translate("ComThread", c.key);
    }
    return QString::asprintf("0x%02X", command);
}

QByteArray body(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

} // namespace

Stk500v2Method::Stk500v2Method(const MethodInfo &row, QMutex &mutex) : SerialMethod(row, mutex) {}

SerialPort::OpenOptions Stk500v2Method::openOptions() const
{
    SerialPort::OpenOptions options;
    options.board = bootloader() ? Simulator::Board::MegaBootloader : Simulator::Board::Stk500v2Programmer;
    options.modemLinesOptional = true;
    if (bootloader())
        options.settleMs = 0;
    return options;
}

int Stk500v2Method::applicationEnd(int flashSize)
{
    return flashSize - bootSection;
}

bool Stk500v2Method::listening() const
{
    return Clock::now() - lastAnswer < std::chrono::milliseconds(listeningMs);
}

int Stk500v2Method::lineMs(const SerialPort &port, int count)
{
    return port.rate() > 0 ? int(10000LL * count / port.rate()) + 1 : 0;
}

// ---------------------------------------------------------------------------
// The port

bool Stk500v2Method::sendMessage(SerialPort &port, const QByteArray &message)
{
    ++sequence;
    QByteArray out;
    out.reserve(message.size() + 6);
    out.append(messageStart).append(char(sequence));
    out.append(char(message.size() >> 8)).append(char(message.size() & 0xFF)).append(token);
    out.append(message);
    char sum = 0;
    for (char c : out)
        sum ^= c;
    out.append(sum);
    return port.write(reinterpret_cast<const unsigned char *>(out.constData()), out.size());
}

Stk500v2Method::Received Stk500v2Method::receiveMessage(SerialPort &port, QByteArray *message,
                                                        int allowanceMs)
{
    // The port's read ends once the line has been silent for its interval
    // after our bytes crossed it; the board's work may keep it silent longer.
    const int interval = port.readInterval();
    port.setReadInterval(qMax(interval, allowanceMs));
    Received result = Received::Silent;
    for (;;) {
        // Bytes before a message start are what is left of a garbled answer.
        unsigned char head[5];
        if (port.read(head, 1) != 1)
            break;
        if (head[0] != quint8(messageStart))
            continue;
        if (port.read(head + 1, 4) != 4)
            break;
        const int size = head[2] << 8 | head[3];
        if (head[4] != quint8(token))
            continue;
        QByteArray rest(size + 1, '\0');
        if (port.read(reinterpret_cast<unsigned char *>(rest.data()), rest.size()) != rest.size())
            break;
        char sum = 0;
        for (unsigned char c : head)
            sum ^= char(c);
        for (char c : rest)
            sum ^= c;
        if (sum != 0 || size == 0)
            break;
        if (head[1] != sequence)
            continue;
        *message = rest.left(size);
        lastAnswer = Clock::now();
        result = Received::Done;
        break;
    }
    port.setReadInterval(interval);
    if (result != Received::Done && port.lineFailed())
        return Received::LineFailed;
    port.takeFailure();
    return result;
}

bool Stk500v2Method::pulseReset(SerialPort &port)
{
    if (!port.hasModemLines())
        return false;
    // A pulse begun at opening only needs its end.
    const bool begun = openingPulse != Clock::time_point();
    const Clock::time_point ends =
        (begun ? openingPulse : Clock::now()) + std::chrono::milliseconds(resetPulseMs);
    openingPulse = Clock::time_point();
    if (!begun && !(port.setDtr(true) && port.setRts(true)))
        return false;
    const qint64 left = std::chrono::duration_cast<std::chrono::microseconds>(ends - Clock::now()).count();
    if (left > 0)
        QThread::usleep(left);
    port.setDtr(false);
    port.setRts(false);
    return true;
}

void Stk500v2Method::portOpened(SerialPort &port)
{
    if (bootloader() && port.hasModemLines() && port.setDtr(true) && port.setRts(true))
        openingPulse = Clock::now();
}

// ---------------------------------------------------------------------------
// Commands and answers

bool Stk500v2Method::failCommand(const char *key, unsigned char command, const QString &detail)
{
    errorString = QCoreApplication::translate("ComThread", key).arg(commandName(command));
    if (!detail.isEmpty())
        errorString = errorString.arg(detail);
    return false;
}

bool Stk500v2Method::transact(SerialPort &port, const QByteArray &message, QByteArray *answer, int answerSize,
                              int allowanceMs, const QByteArray &addressFirst)
{
    const unsigned char command = quint8(message.at(0));
    for (int attempt = 0;; ++attempt) {
        answer->clear();
        if (!sendMessage(port, message)) {
            errorString = portErrorText(port);
            return false;
        }
        const Received received = receiveMessage(port, answer, allowanceMs);
        if (received == Received::LineFailed) {
            errorString = portErrorText(port);
            return false;
        }
        // The status, then for a command answering data the status after it;
        // a failing status comes alone.
        if (received == Received::Done && answer->size() >= 2 && quint8(answer->at(0)) == command) {
            const unsigned char status = quint8(answer->at(1));
            const unsigned char last = quint8(answer->at(answer->size() - 1));
            const bool whole = answer->size() >= answerSize;
            const bool endsWithStatus = answerSize > 2 && command != cmdGetParameter;
            if (status == statusOk && whole && (!endsWithStatus || last == statusOk))
                return true;
            if (status != statusOk || (whole && endsWithStatus))
                return failCommand(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_status"), command,
                                   QString::asprintf("%02X", status != statusOk ? status : last));
        }
        // Sending again does what the first did: a page already written is
        // written over with the same bytes, which leaves it as it is. The
        // board may have moved its address on: it is loaded again first.
        nextOffset = -1;
        QByteArray loaded;
        if (attempt == 0 && signOn(port, Clock::now() + std::chrono::milliseconds(attemptMs), attemptMs) &&
            (addressFirst.isEmpty() ||
             (sendMessage(port, addressFirst) && receiveMessage(port, &loaded, promptMs) == Received::Done &&
              loaded.size() >= 2 && quint8(loaded.at(1)) == statusOk)))
            continue;
        if (port.lineFailed()) {
            errorString = portErrorText(port);
            return false;
        }
        if (received == Received::Done)
            return failCommand(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_answer"), command,
                               QString::fromLatin1(answer->left(8).toHex(' ').toUpper()));
        failCommand(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_noanswer"), command);
        return failSilent(errorString);
    }
}

bool Stk500v2Method::signOn(SerialPort &port, Clock::time_point deadline, int waitMs)
{
    static const QByteArray signOnMessage = body({cmdSignOn});
    for (;;) {
        const Clock::time_point turnEnds = Clock::now() + std::chrono::milliseconds(waitMs);
        drain(port);
        QByteArray answer;
        if (!sendMessage(port, signOnMessage))
            break;
        const Received received = receiveMessage(port, &answer, waitMs);
        if (received == Received::LineFailed)
            break;
        if (received == Received::Done && answer.size() >= 3 && quint8(answer.at(0)) == cmdSignOn &&
            quint8(answer.at(1)) == statusOk)
            return true;
        if (Clock::now() >= deadline)
            break;
        // A wrong answer may come at once: the next attempt still waits its
        // turn, so that a board out of step is not flooded.
        const qint64 early =
            std::chrono::duration_cast<std::chrono::microseconds>(qMin(turnEnds, deadline) - Clock::now())
                .count();
        if (early > 0)
            QThread::usleep(early);
    }
    if (port.lineFailed()) {
        errorString = portErrorText(port);
        return false;
    }
    return failSilent(QCoreApplication::translate(
        "ComThread", bootloader() ? QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_noloader")
                                  : QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_noprogrammer")));
}

bool Stk500v2Method::programEnable()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    programming = false;
    nextOffset = -1;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(signOnWindowMs);
    const bool reset = bootloader() && pulseReset(port);
    if (reset) {
        // What comes before the boot loader has started is lost.
        QThread::msleep(startWaitMs);
        deadline = Clock::now() + std::chrono::milliseconds(signOnWindowMs);
    }
    // A boot loader just reset erases from the first page again; without a
    // reset its counter stays where the last write left it.
    if (reset)
        erasesNext = 0;
    if (!signOn(port, deadline, attemptMs))
        return false;
    QByteArray answer;
    // The Mega's boot loader answers where a programmer is expected too (and
    // then fails Chip Erase): it is told by the hardware version it reports.
    if (!bootloader()) {
        if (!transact(port, body({cmdGetParameter, parameterHardware}), &answer, 3, promptMs))
            return false;
        if (quint8(answer.at(2)) == megaLoaderHardware)
            return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_isbootloader"));
    }
    const QByteArray enter(reinterpret_cast<const char *>(enterProgmode), int(sizeof enterProgmode));
    if (!transact(port, enter, &answer, 2, enterAllowanceMs))
        return false;
    programming = true;
    // A boot loader just reset starts at address 0.
    if (reset) {
        nextOffset = 0;
        addressInFlash = true;
    }
    return true;
}

void Stk500v2Method::leaveProgramming()
{
    PortLock held = lockPort();
    if (!held || !programming)
        return;
    SerialPort &port = *held;
    programming = false;
    // The boot loader starts the application (one that has left already is
    // not asked); the programmer lets the chip run.
    if (bootloader() && !listening())
        return;
    QByteArray answer;
    transact(port, body({cmdLeaveProgmode, 1, 1}), &answer, 2, promptMs);
}

bool Stk500v2Method::readByte(unsigned char command, const unsigned char instruction[4], unsigned char *value)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    // Only in programming mode: the failure that kept us out has said why.
    if (!programming)
        return false;
    QByteArray answer;
    if (!transact(port, body({command, 4, instruction[0], instruction[1], instruction[2], instruction[3]}),
                  &answer, 4, promptMs))
        return false;
    *value = quint8(answer.at(2));
    return true;
}

bool Stk500v2Method::programCommand(unsigned char command, const unsigned char instruction[4],
                                    int allowanceMs)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!programming)
        return false;
    QByteArray answer;
    return transact(port, body({command, instruction[0], instruction[1], instruction[2], instruction[3]}),
                    &answer, 3, allowanceMs);
}

// ---------------------------------------------------------------------------
// Short operations

bool Stk500v2Method::readSignature(QString *signature)
{
    QString text;
    for (unsigned char i = 0; i < 3; ++i) {
        const unsigned char instruction[4] = {0x30, 0x00, i, 0x00};
        unsigned char value = 0;
        if (!readByte(cmdReadSignature, instruction, &value))
            return false;
        text += QString::asprintf("%02X", value);
    }
    *signature += text;
    return true;
}

bool Stk500v2Method::readFuses(const DeviceInfo &device, unsigned char *values)
{
    // The dedicated command for each: the boot loader's SPI Multi tells the
    // fuses apart by the instruction's first byte only.
    unsigned char read[DeviceInfo::FuseGroupCount];
    std::copy(values, values + DeviceInfo::FuseGroupCount, read);
    for (int group : device.fuseGroups) {
        const FuseInstructions &instructions = fuseInstructions(group);
        const unsigned char instruction[4] = {instructions.read[0], instructions.read[1], 0x00, 0x00};
        if (!readByte(cmdReadFuse, instruction, &read[group]))
            return false;
    }
    std::copy(read, read + DeviceInfo::FuseGroupCount, values);
    return true;
}

bool Stk500v2Method::writeFuses(const DeviceInfo &device, const unsigned char *values)
{
    for (int group : device.fuseGroups) {
        const unsigned char instruction[4] = {0xAC, fuseInstructions(group).write, 0x00, values[group]};
        if (!programCommand(cmdProgramFuse, instruction, promptMs + fuseWriteWaitMs))
            return false;
    }
    return true;
}

bool Stk500v2Method::readLockBits(unsigned char *value)
{
    static const unsigned char instruction[4] = {0x58, 0x00, 0x00, 0x00};
    return readByte(cmdReadLock, instruction, value);
}

bool Stk500v2Method::writeLockBits(unsigned char value)
{
    const unsigned char instruction[4] = {0xAC, 0xE0, 0x00, value};
    return programCommand(cmdProgramLock, instruction, promptMs + fuseWriteWaitMs);
}

bool Stk500v2Method::readCalibration(int index, unsigned char *value)
{
    const unsigned char instruction[4] = {0x38, 0x00, static_cast<unsigned char>(index), 0x00};
    return readByte(cmdReadOsccal, instruction, value);
}

SerialMethod::Exchange Stk500v2Method::exchangeLocked(SerialPort &port, unsigned char *reply,
                                                      const unsigned char frame[4])
{
    if (bootloader()) {
        fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_loaderrefuses"));
        return Exchange::NoReply;
    }
    QByteArray answer;
    if (!transact(port, body({cmdSpiMulti, 4, 4, 0, frame[0], frame[1], frame[2], frame[3]}), &answer, 7,
                  promptMs))
        return port.lineFailed() ? Exchange::SendFailed : Exchange::NoReply;
    if (reply)
        std::copy(answer.constBegin() + 2, answer.constBegin() + 6, reply);
    return Exchange::Done;
}

bool Stk500v2Method::failExchange(Exchange result)
{
    // Only a busy port is not yet said: exchangeLocked gave its own reason.
    return result == Exchange::Busy ? SerialMethod::failExchange(result) : false;
}

bool Stk500v2Method::chipErase()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    QByteArray answer;
    return transact(port, body({cmdChipErase, eraseDelayMs, 0, 0xAC, 0x80, 0x00, 0x00}), &answer, 2,
                    promptMs + eraseDelayMs);
}

// ---------------------------------------------------------------------------
// Transfers

bool Stk500v2Method::canTransferPage(bool flash, int pageSize) const
{
    return ProgrammingMethod::canTransferPage(flash, pageSize) && pageSize <= largestPage;
}

bool Stk500v2Method::acceptsFlashImage(const DeviceInfo &device, const MemoryImage &image)
{
    if (!bootloader())
        return true;
    const int end = image.named.isEmpty() ? image.size() : image.named.last().end();
    const int limit = applicationEnd(device.flashSize());
    if (end <= limit)
        return true;
    const auto hex = [](int value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); };
    errorString =
        QCoreApplication::translate("ComThread", "tr_err_stk500v2_pastapplication").arg(hex(limit), hex(end));
    return false;
}

void Stk500v2Method::beginJob(const DeviceInfo &device)
{
    SerialMethod::beginJob(device);
    wideFlash = needsExtendedAddress(device);
}

bool Stk500v2Method::beginWrite(const DeviceInfo &device)
{
    eepromPageBytes = device.eepromByteMode ? 0 : device.eepromPageSize;
    applicationLimit = applicationEnd(device.flashSize());
    // The boot loader's page counter stands at the first page only just
    // after its reset: a second write begins with one, as does a write
    // after the boot loader has or may have left for the application.
    return !bootloader() || !needsReset(true) || programEnable();
}

bool Stk500v2Method::needsReset(bool writing)
{
    PortLock held = lockPort();
    return !held || !programming || !listening() || (writing && erasesNext != 0);
}

QByteArray Stk500v2Method::loadAddressMessage(bool flash, int offset) const
{
    // Flash in words, EEPROM in bytes; bit 31 tells the programmer that the
    // chip needs Load Extended Address Byte.
    const quint32 value = flash ? quint32(offset / 2) | (wideFlash ? 0x80000000u : 0u) : quint32(offset);
    return body({cmdLoadAddress, int(value >> 24), int(value >> 16) & 0xFF, int(value >> 8) & 0xFF,
                 int(value & 0xFF)});
}

bool Stk500v2Method::loadAddress(SerialPort &port, bool flash, int offset)
{
    if (nextOffset == offset && addressInFlash == flash)
        return true;
    QByteArray answer;
    if (!transact(port, loadAddressMessage(flash, offset), &answer, 2, promptMs))
        return false;
    nextOffset = offset;
    addressInFlash = flash;
    return true;
}

bool Stk500v2Method::programPage(SerialPort &port, bool flash, int offset, const char *bytes, int size)
{
    if (!loadAddress(port, flash, offset))
        return false;
    const unsigned char *mode = flash             ? flashProgram
                                : eepromPageBytes ? eepromPageProgram
                                                  : eepromByteProgram;
    QByteArray message = body({flash ? cmdProgramFlash : cmdProgramEeprom, size >> 8, size & 0xFF});
    message.append(reinterpret_cast<const char *>(mode), 7);
    message.append(bytes, size);
    QByteArray answer;
    const int allowance =
        promptMs + lineMs(port, message.size() + 6) + pageAllowanceMs + (flash ? 0 : 10 * size);
    if (!transact(port, message, &answer, 2, allowance, loadAddressMessage(flash, offset)))
        return false;
    nextOffset = offset + size;
    return true;
}

bool Stk500v2Method::writePage(bool flash, int offset, const char *bytes, int size)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (!programming)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_notprogramming"));
    if (!flash || !bootloader())
        return programPage(port, flash, offset, bytes, size);
    // The boot loader erases the page at its counter: the pages before this
    // one go first (0xFF where the image names none), and none twice.
    if (offset + size > applicationLimit)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_bootsection"));
    if (offset < erasesNext)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_pageagain"));
    const QByteArray blank(size, char(0xFF));
    for (; erasesNext < offset; erasesNext += size) {
        if (!programPage(port, true, erasesNext, blank.constData(), size))
            return false;
    }
    if (!programPage(port, true, offset, bytes, size))
        return false;
    erasesNext = offset + size;
    return true;
}

int Stk500v2Method::readMemory(const ReadRequest &request, QByteArray *memory)
{
    // A boot loader left or left alone too long runs the application by now.
    if (bootloader() && needsReset(false) && !programEnable())
        return -1;
    const int total = stretchBytes(request.stretches);
    request.progress(0, total);
    int done = 0;
    for (const MemoryStretch &s : request.stretches) {
        for (int start = request.flash ? s.start & ~1 : s.start; start < s.end();) {
            // Whole words for flash; never across a 256-byte boundary, so
            // that the programmer's extended address follows.
            const int left = request.flash ? (s.end() - start + 1) & ~1 : s.end() - start;
            const int length = qMin(left, largestPage - start % largestPage);
            QByteArray answer;
            {
                PortLock held = lockPort();
                if (!held) {
                    fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
                    return -1;
                }
                SerialPort &port = *held;
                if (!programming) {
                    fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500v2_notprogramming"));
                    return -1;
                }
                if (!loadAddress(port, request.flash, start))
                    return -1;
                const QByteArray message = body({request.flash ? cmdReadFlash : cmdReadEeprom, length >> 8,
                                                 length & 0xFF, request.flash ? 0x20 : 0xA0});
                if (!transact(port, message, &answer, length + 3, promptMs + lineMs(port, length + 9),
                              loadAddressMessage(request.flash, start)))
                    return -1;
                nextOffset = start + length;
            }
            const int keep = qMin(length, memory->size() - start);
            if (keep > 0)
                memory->replace(start, keep, answer.constData() + 2, keep);
            done += qMin(start + length, s.end()) - qMax(start, s.start);
            if (!request.progress(done, total))
                return -1;
            start += length;
        }
    }
    request.progress(total, total);
    return 0;
}
