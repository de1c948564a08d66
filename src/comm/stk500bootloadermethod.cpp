// SPDX-License-Identifier: GPL-3.0-or-later
#include "stk500bootloadermethod.h"

#include <QThread>

namespace {

// DTR and RTS asserted this long; the board resets as they are asserted.
constexpr int resetPulseMs = 50;
// An Arduino's boot loader starts 65 ms after its reset (16K clocks and
// 65 ms of start-up delay). The first attempt, sent as the pulse ends,
// is answered then by a board that keeps it meanwhile.
constexpr int quickAttemptMs = 40;
// After a second pulse, the start that remains (and some) before an attempt.
constexpr int startMarginMs = 20;
// optiboot's watchdog bites a second after the last command; Leave
// Programming Mode is sent only well inside that.
constexpr int listeningMs = 500;
// After Leave Programming Mode the watchdog resets the board in 16 ms and
// the application runs 65 ms later: what is sent before would be lost.
constexpr int applicationStartMs = 100;

} // namespace

SerialPort::OpenOptions Stk500BootloaderMethod::openOptions() const
{
    SerialPort::OpenOptions options;
    options.board = Simulator::Board::Bootloader;
    options.modemLinesOptional = true;
    // The reset pulse follows at once, and each attempt at Get Sync drops
    // what came before it.
    options.settleMs = 0;
    return options;
}

void Stk500BootloaderMethod::portOpened(SerialPort &port)
{
    if (assertResetLines(port))
        openingPulse = Clock::now();
}

bool Stk500BootloaderMethod::assertResetLines(SerialPort &port)
{
    return port.hasModemLines() && port.setDtr(true) && port.setRts(true);
}

void Stk500BootloaderMethod::releaseResetLines(SerialPort &port)
{
    port.setDtr(false);
    port.setRts(false);
}

bool Stk500BootloaderMethod::pulseReset(SerialPort &port)
{
    if (!port.hasModemLines())
        return false;
    const Clock::time_point begun = openingPulse;
    openingPulse = Clock::time_point();
    if (begun != Clock::time_point()) {
        const Clock::time_point end = begun + std::chrono::milliseconds(resetPulseMs);
        if (Clock::now() < begun + std::chrono::milliseconds(listeningMs)) {
            QThread::usleep(qMax<qint64>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count()));
            releaseResetLines(port);
            return true;
        }
        // Too long ago: the boot loader has let the application run.
        releaseResetLines(port);
    }
    if (!assertResetLines(port))
        return false;
    QThread::msleep(resetPulseMs);
    releaseResetLines(port);
    return true;
}

bool Stk500BootloaderMethod::programEnable()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    programming = false;
    inSync = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(syncWindowMs);
    bool synced = false;
    int nextWaitMs = patientAttemptMs;
    if (pulseReset(port)) {
        synced = getSync(port, quickAttemptMs);
        if (!synced) {
            // A boot loader that dropped the attempt while it started is
            // reset again, which also clears what it may have kept of it,
            // and has started by the time the next one comes.
            pulseReset(port);
            QThread::msleep(startMarginMs);
            synced = getSync(port, patientAttemptMs);
            nextWaitMs = attemptMs;
        }
    }
    inSync = synced;
    // Without modem lines the board is wherever it is: the first attempt
    // waits out a start that may be under way.
    if (!synced && !synchronise(port, deadline, nextWaitMs))
        return false;
    int major = 0;
    int minor = 0;
    if (!readParameter(port, 0x81, &major) || !readParameter(port, 0x82, &minor))
        return false;
    if (major == sketchMajor && minor == sketchMinor)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_issketch"));
    return enterProgramming(port, promptMs);
}

SerialMethod::Exchange Stk500BootloaderMethod::exchangeLocked(SerialPort &, unsigned char *,
                                                              const unsigned char *)
{
    fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_loaderrefuses"));
    return Exchange::NoReply;
}

bool Stk500BootloaderMethod::resetTarget(bool keepRunning)
{
    if (!keepRunning)
        return programEnable();
    // The board restarts: its boot loader, then after its wait the application.
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    programming = false;
    return pulseReset(port) || fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_noreset"));
}

bool Stk500BootloaderMethod::listening() const
{
    return Clock::now() - lastAnswer < std::chrono::milliseconds(listeningMs);
}

// ---------------------------------------------------------------------------
// The running application: its bytes as they are, both ways

bool Stk500BootloaderMethod::startTarget()
{
    // Out of the boot loader if it still listens; otherwise the
    // application runs already.
    bool leaving;
    {
        PortLock held = lockPort();
        leaving = held && programming && listening();
    }
    leaveProgramming();
    applicationFrom = Clock::now() + std::chrono::milliseconds(leaving ? applicationStartMs : 0);
    return true;
}

int Stk500BootloaderMethod::charsPerPass() const
{
    // What crosses the line in about a tenth of a second.
    return qBound(1, linkRate() / 100, 4096);
}

bool Stk500BootloaderMethod::sendToTarget(const QByteArray &text)
{
    const qint64 early =
        std::chrono::duration_cast<std::chrono::microseconds>(applicationFrom - Clock::now()).count();
    if (early > 0)
        QThread::usleep(early);
    PortLock held = lockPort();
    return held && held->write(reinterpret_cast<const unsigned char *>(text.constData()), text.size());
}

QByteArray Stk500BootloaderMethod::receiveFromTarget()
{
    PortLock held = lockPort();
    const int waiting = held ? held->bytesWaiting() : 0;
    if (waiting <= 0)
        return QByteArray();
    QByteArray text(waiting, '\0');
    text.resize(held->read(reinterpret_cast<unsigned char *>(text.data()), waiting));
    return text;
}

// ---------------------------------------------------------------------------
// Times

const char *Stk500BootloaderMethod::silenceKey() const
{
    return QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_noloader");
}

int Stk500BootloaderMethod::programAllowanceMs(bool flash, int size) const
{
    // Erasing and writing a flash page by SPM takes under 10 ms; an EEPROM
    // byte about 3.4 ms.
    return flash ? 100 : 50 + 10 * size;
}

int Stk500BootloaderMethod::readAllowanceMs(int) const
{
    return promptMs;
}
