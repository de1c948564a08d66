// SPDX-License-Identifier: GPL-3.0-or-later
#include "stk500method.h"

#include "kiplo.h"

#include <QThread>

namespace {

constexpr char insync = 0x14;
constexpr char ok = 0x10;
constexpr char lostFrame = 0x15;
constexpr char eop = 0x20;

// Program Page and Read Page carry at most this many bytes.
constexpr int largestPage = 256;

const char *stepKey(int step)
{
    static const char *const keys[] = {
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_getsync"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_getparameter"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_setdevice"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_enterprogramming"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_leaveprogramming"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_loadaddress"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_programpage"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_readpage"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_readsignature"),
        QT_TRANSLATE_NOOP("ComThread", "tr_stk500_universal"),
    };
    return keys[step];
}

} // namespace

QByteArray Stk500Method::command(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    out.append(eop);
    return out;
}

QByteArray Stk500Method::loadAddress(int byteAddress)
{
    const int word = byteAddress / 2;
    return command({'U', word & 0xFF, (word >> 8) & 0xFF});
}

// ---------------------------------------------------------------------------
// Commands and answers

bool Stk500Method::receive(SerialPort &port, unsigned char *bytes, int count, int allowanceMs)
{
    // The port's read ends once the line has been silent for its interval
    // after our bytes crossed it; the board's work may keep it silent longer.
    const int interval = port.readInterval();
    port.setReadInterval(qMax(interval, allowanceMs));
    const bool complete = port.read(bytes, count) == count;
    port.setReadInterval(interval);
    return complete;
}

Stk500Method::Outcome Stk500Method::send(SerialPort &port, const QByteArray &commands,
                                         const QVector<Answer> &answers, QByteArray *data, Step *failed,
                                         QByteArray *received)
{
    if (!port.write(reinterpret_cast<const unsigned char *>(commands.constData()), commands.size())) {
        *failed = answers.first().step;
        return Outcome::LineFailed;
    }
    for (const Answer &answer : answers) {
        *failed = answer.step;
        // The first byte alone: a lone 0x15 is the whole answer.
        unsigned char first = 0;
        if (!receive(port, &first, 1, answer.allowanceMs))
            return port.lineFailed() ? Outcome::LineFailed : Outcome::Silent;
        if (first == lostFrame)
            return Outcome::LostFrame;
        received->append(char(first));
        if (first != insync)
            return Outcome::Wrong;
        QByteArray rest(answer.dataBytes + 1, '\0');
        if (!receive(port, reinterpret_cast<unsigned char *>(rest.data()), rest.size(), answer.allowanceMs))
            return port.lineFailed() ? Outcome::LineFailed : Outcome::Silent;
        received->append(rest);
        if (rest.back() != ok)
            return Outcome::Wrong;
        if (data)
            data->append(rest.constData(), answer.dataBytes);
        received->clear();
    }
    lastAnswer = Clock::now();
    return Outcome::Done;
}

bool Stk500Method::failStep(const char *key, Step step, const QString &detail)
{
    const QString name = QCoreApplication::translate("ComThread", stepKey(int(step)));
    errorString = QCoreApplication::translate("ComThread", key).arg(name);
    if (!detail.isEmpty())
        errorString = errorString.arg(detail);
    return false;
}

bool Stk500Method::transact(SerialPort &port, const QByteArray &commands, const QVector<Answer> &answers,
                            QByteArray *data)
{
    for (int attempt = 0;; ++attempt) {
        if (data)
            data->clear();
        Step step = Step::GetSync;
        QByteArray received;
        const Outcome outcome = send(port, commands, answers, data, &step, &received);
        switch (outcome) {
        case Outcome::Done:
            return true;
        case Outcome::LineFailed:
            errorString = portErrorText(port);
            return false;
        case Outcome::Wrong:
            return failStep(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_answer"), step,
                            QString::fromLatin1(received.toHex(' ').toUpper()));
        case Outcome::LostFrame:
        case Outcome::Silent:
            break;
        }
        // Every command here may be sent twice: each sets what it sets, so
        // the second time does what the first did.
        if (attempt == 0 && inSync &&
            synchronise(port, Clock::now() + std::chrono::milliseconds(syncWindowMs), attemptMs))
            continue;
        if (port.lineFailed()) {
            errorString = portErrorText(port);
            return false;
        }
        failStep(outcome == Outcome::LostFrame ? QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_lostframe")
                                               : QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_noanswer"),
                 step);
        return failSilent(errorString);
    }
}

bool Stk500Method::getSync(SerialPort &port, int waitMs)
{
    drain(port);
    static const QByteArray getSyncCommand = command({'0'});
    if (!port.write(reinterpret_cast<const unsigned char *>(getSyncCommand.constData()),
                    getSyncCommand.size()))
        return false;
    unsigned char answer[2] = {};
    if (!receive(port, answer, 1, waitMs) || answer[0] != insync || !receive(port, answer + 1, 1, promptMs) ||
        answer[1] != ok)
        return false;
    // The software version's answer is a byte longer than Get Sync's: a late
    // answer to an earlier attempt in front of it shows as a wrong answer.
    drain(port);
    static const QByteArray confirm = command({'A', 0x81});
    Step step;
    QByteArray received;
    return send(port, confirm, {{Step::GetParameter, 1, promptMs}}, nullptr, &step, &received) ==
           Outcome::Done;
}

bool Stk500Method::synchronise(SerialPort &port, Clock::time_point deadline, int firstWaitMs)
{
    for (int waitMs = firstWaitMs;; waitMs = attemptMs) {
        const Clock::time_point turnEnds = Clock::now() + std::chrono::milliseconds(waitMs);
        inSync = getSync(port, waitMs);
        if (inSync)
            return true;
        if (port.lineFailed()) {
            errorString = portErrorText(port);
            return false;
        }
        if (Clock::now() >= deadline)
            return failSilent(QCoreApplication::translate("ComThread", silenceKey()));
        // An answer that is not Get Sync's may come at once: the next
        // attempt still waits its turn, so that a board out of step is not
        // flooded.
        QThread::usleep(qMax<qint64>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(qMin(turnEnds, deadline) - Clock::now())
                   .count()));
    }
}

bool Stk500Method::enterProgramming(SerialPort &port, int allowanceMs)
{
    programming = transact(port, command({'P'}), {{Step::EnterProgramming, 0, allowanceMs}});
    return programming;
}

bool Stk500Method::readParameter(SerialPort &port, int which, int *value)
{
    QByteArray data;
    if (!transact(port, command({'A', which}), {{Step::GetParameter, 1, promptMs}}, &data))
        return false;
    *value = quint8(data.at(0));
    return true;
}

void Stk500Method::leaveProgramming()
{
    PortLock held = lockPort();
    if (!held || !programming)
        return;
    SerialPort &port = *held;
    programming = false;
    // Nothing is left to be undone if the board does not take it.
    if (listening())
        transact(port, command({'Q'}), {{Step::LeaveProgramming, 0, promptMs}});
}

// ---------------------------------------------------------------------------
// Operations

bool Stk500Method::readSignature(QString *signature)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    // Only in programming mode: the ISP sketch hangs for good on a chip
    // instruction before it; the failure that kept us out has said why.
    if (!programming)
        return false;
    QByteArray bytes;
    if (!transact(port, command({'u'}), {{Step::ReadSignature, 3, promptMs}}, &bytes))
        return false;
    *signature += QString::fromLatin1(bytes.toHex().toUpper());
    return true;
}

SerialMethod::Exchange Stk500Method::exchangeLocked(SerialPort &port, unsigned char *reply,
                                                    const unsigned char frame[4])
{
    QByteArray out;
    if (!transact(port, command({'V', frame[0], frame[1], frame[2], frame[3]}),
                  {{Step::Universal, 1, promptMs}}, &out))
        return port.lineFailed() ? Exchange::SendFailed : Exchange::NoReply;
    if (reply) {
        std::fill(reply, reply + 3, 0);
        reply[3] = static_cast<unsigned char>(out.at(0));
    }
    return Exchange::Done;
}

bool Stk500Method::failExchange(Exchange result)
{
    // Only a busy port is not yet said: exchangeLocked gave its own reason.
    return result == Exchange::Busy ? SerialMethod::failExchange(result) : false;
}

bool Stk500Method::canTransferPage(bool flash, int pageSize) const
{
    // Word addresses: every page starts at an even byte.
    return SerialMethod::canTransferPage(flash, pageSize) && pageSize % 2 == 0 && pageSize <= largestPage;
}

bool Stk500Method::writePage(bool flash, int offset, const char *bytes, int size)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    if (flash && !sendExtendedAddress(port, offset / 2))
        return false;
    // Load Address and Program Page in one write: a round trip less per
    // page, and the board takes the page as it comes.
    QByteArray out = loadAddress(offset);
    out.append('d').append(char(size >> 8)).append(char(size & 0xFF)).append(flash ? 'F' : 'E');
    out.append(bytes, size).append(eop);
    return transact(
        port, out,
        {{Step::LoadAddress, 0, promptMs}, {Step::ProgramPage, 0, programAllowanceMs(flash, size)}});
}

bool Stk500Method::sendExtendedAddress(SerialPort &port, int wordAddress)
{
    // Load Address carries 16 bits of the word address. Both boards take the
    // third byte from Load Extended Address Byte in Universal: the sketch
    // shifts it to the chip, a boot loader keeps it for its own SPM and LPM.
    // It goes alone: the sketch is busy with the chip meanwhile, and what
    // followed would overrun its small serial buffer.
    const int extended = extendedByteFor(wordAddress);
    if (extended < 0)
        return true;
    if (!transact(port, command({'V', 0x4D, 0x00, extended, 0x00}), {{Step::Universal, 1, promptMs}}))
        return false;
    noteExtendedByte(extended);
    return true;
}

int Stk500Method::readMemory(const ReadRequest &request, QByteArray *memory)
{
    const int total = stretchBytes(request.stretches);
    request.progress(0, total);
    int done = 0;
    for (const MemoryStretch &s : request.stretches) {
        // Whole words from an even address; as many as Read Page carries.
        for (int start = s.start & ~1; start < s.end();) {
            // A read stops at a 64 K-word boundary: the boards count the word
            // address in 16 bits and the extended byte does not follow it.
            const int boundary = 2 << extendedWordBits;
            const int length =
                qMin(qMin(largestPage, (s.end() - start + 1) & ~1), boundary - start % boundary);
            QByteArray out = loadAddress(start);
            out.append('t')
                .append(char(length >> 8))
                .append(char(length & 0xFF))
                .append(request.flash ? 'F' : 'E');
            out.append(eop);
            QByteArray data;
            {
                PortLock held = lockPort();
                if (!held) {
                    fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
                    return -1;
                }
                SerialPort &port = *held;
                if ((request.flash && !sendExtendedAddress(port, start / 2)) ||
                    !transact(
                        port, out,
                        {{Step::LoadAddress, 0, promptMs}, {Step::ReadPage, length, readAllowanceMs(length)}},
                        &data))
                    return -1;
            }
            const int keep = qMin(length, memory->size() - start);
            memory->replace(start, keep, data.constData(), keep);
            done += qMin(start + length, s.end()) - qMax(start, s.start);
            if (!request.progress(done, total))
                return -1;
            start += length;
        }
    }
    request.progress(total, total);
    return 0;
}
