// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridgemethod.h"

#include "bridgecommands.h"
#include "kiplo.h"

#include <QVector>
#include <cstring>

namespace {

const unsigned char fillerFrame[4] = {0xFF, 0xFF, 0xCC, 0xAA};
// Asking again for a block (or the block size) whose reply was out of place.
constexpr int blockTries = 3;

} // namespace

void BridgeMethod::clear()
{
    replyData.clear();
    receivedData.clear();
}

// ---------------------------------------------------------------------------
// Frames and replies

bool BridgeMethod::writeBlock(SerialPort &port, const unsigned char *data, int length)
{
    if (length < 1)
        return false;
    const int total = blockSize * ((length - 1) / blockSize + 1);
    if (total > maxBlockBytes)
        return false;
    const int fill = total - length;
    for (int p = 0; p < fill; ++p)
        blockBuffer[p] = fillerFrame[p % 4];
    std::memcpy(blockBuffer + fill, data, size_t(length));
    return port.write(blockBuffer, total);
}

SerialMethod::Exchange BridgeMethod::exchangeLocked(SerialPort &port, unsigned char *reply,
                                                    const unsigned char frame[4])
{
    if (!writeBlock(port, frame, 4))
        return Exchange::SendFailed;
    const QByteArray answer = readReply(port, 4, false);
    if (answer.size() != 4)
        return Exchange::NoReply;
    if (reply)
        std::memcpy(reply, answer.constData(), 4);
    return Exchange::Done;
}

bool BridgeMethod::sendCommand(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                               unsigned char b3)
{
    return exchange(reply, b0, b1, b2, b3) == Exchange::Done;
}

QByteArray BridgeMethod::readReply(int length, bool raw)
{
    PortLock held = lockPort();
    return held ? readReply(*held, length, raw) : QByteArray();
}

QByteArray BridgeMethod::readReply(SerialPort &port, int length, bool raw)
{
    const int missingFrames = replyData.size() < length ? (length - replyData.size()) / 4 : 0;
    unsigned char frame[4];
    for (int got = 0; got < missingFrames;) {
        if (port.read(frame, 4) != 4)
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

QByteArray BridgeMethod::collectReceived()
{
    PortLock held = lockPort();
    if (!held)
        return QByteArray();
    unsigned char frame[4];
    while (held->read(frame, 4) == 4) {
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

// ---------------------------------------------------------------------------
// The bridge's own commands

bool BridgeMethod::bridgeVersion(int *version)
{
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
    unsigned char reply[4] = {};
    sendCommand(reply, bridge, cmdBridgeVersion, 0, 0);
    if (reply[0] != bridge || reply[1] != cmdBridgeVersion)
        return failSilent(QCoreApplication::translate("ComThread", "tr_err_br_responce"));
    *version = reply[2];
    return true;
}

bool BridgeMethod::resetTarget(bool keepRunning)
{
    if (keepRunning) {
        sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
        if (sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0))
            return true;
        errorString = portErrorText();
        return false;
    }
    sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0);
    sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
    if (programEnable())
        return true;
    // A serial failure explains the refusal better; without one the text of
    // Programming Enable (with the four reply bytes) stays.
    const QString failure = portFailureText();
    if (!failure.isEmpty())
        errorString = failure;
    return false;
}

bool BridgeMethod::readPins(int states[6])
{
    if (!SerialMethod::readPins(states))
        return false;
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

bool BridgeMethod::setPinDirections(const int functions[4])
{
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (functions[k] == PinFunction::Momentary || functions[k] == PinFunction::Alternate)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinDirections, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

bool BridgeMethod::setPinLevels(const int states[4])
{
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (states[k] == PinState::High || states[k] == PinState::PullUp)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinLevels, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

// ---------------------------------------------------------------------------
// The running target

bool BridgeMethod::startTarget()
{
    sendCommand(nullptr, bridge, cmdSetTargetState, 1, 0);
    return true;
}

int BridgeMethod::charsPerPass() const
{
    // A pass sends what crosses the line in about a tenth of a second: a
    // full queue would hold the port for seconds (at 1800 baud for minutes),
    // and the window's pin polling, reset and stop wait for the lock meanwhile.
    return qBound(1, linkRate() / 1600, maxBlockBytes / 16);
}

bool BridgeMethod::sendToTarget(const QByteArray &text)
{
    // Each character is SendChar and three idle frames, 16 bytes.
    unsigned char block[maxBlockBytes];
    for (int i = 0; i < text.size(); ++i) {
        const unsigned char frames[16] = {bridge, cmdSendChar, static_cast<unsigned char>(text[i]),
                                          0,      bridge,      bridge,
                                          0,      0,           bridge,
                                          bridge, 0,           0,
                                          bridge, bridge,      0,
                                          0};
        std::memcpy(block + 16 * i, frames, 16);
    }
    PortLock held = lockPort();
    if (!held || !writeBlock(*held, block, 16 * text.size()))
        return false;
    readReply(*held, 4 * text.size(), false);
    return true;
}

QByteArray BridgeMethod::receiveFromTarget()
{
    return collectReceived();
}

void BridgeMethod::stopTarget()
{
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
}

// ---------------------------------------------------------------------------
// Transfers

bool BridgeMethod::canTransferPage(bool flash, int pageSize) const
{
    // A page travels in one block together with its two frames.
    return ProgrammingMethod::canTransferPage(flash, pageSize) && pageSize + 8 <= maxBlockBytes;
}

bool BridgeMethod::beginPages(bool, int pageSize)
{
    if (exchange(nullptr, bridge, cmdSetBlockSize, high(pageSize), low(pageSize)) != Exchange::SendFailed)
        return true;
    errorString = portErrorText();
    return false;
}

bool BridgeMethod::writePage(bool flash, int offset, const char *bytes, int size)
{
    const int address = flash ? offset / 2 : offset; // flash counts words
    // Past 64 K words the chip needs the third address byte before the
    // commit; the commit itself carries the low 16 bits.
    if (flash && !loadExtendedAddress(address))
        return false;
    // One block: the load frame, the page's bytes, the commit instruction.
    unsigned char block[maxBlockBytes];
    const unsigned char load[4] = {bridge, static_cast<unsigned char>(flash ? 0xC0 : 0xC2), 0, 0};
    std::memcpy(block, load, 4);
    std::memcpy(block + 4, bytes, size_t(size));
    const unsigned char instruction[4] = {static_cast<unsigned char>(flash ? 0x4C : 0xC2), high(address),
                                          low(address), 0};
    std::memcpy(block + 4 + size, instruction, 4);
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    if (!writeBlock(*held, block, size + 8)) {
        errorString = portErrorText(*held);
        return false;
    }
    readReply(*held, 8, false); // the bridge's page replies carry nothing to check
    return true;
}

void BridgeMethod::resynchronise()
{
    // Whatever is on its way is read and dropped until the line falls silent
    // (a bounded amount, should it never); the next command starts afresh.
    PortLock held = lockPort();
    if (!held)
        return;
    held->purge();
    unsigned char scrap[256];
    for (int i = 0; i < 16 && held->read(scrap, sizeof scrap) == int(sizeof scrap); ++i) {
    }
    held->purge();
    replyData.clear();
    held->takeFailure();
}

QString BridgeMethod::portFailureText()
{
    PortLock held = lockPort();
    return held && held->failure().code != 0 ? portErrorText(*held) : QString();
}

BridgeMethod::BlockRead BridgeMethod::readBlock(unsigned char command, int address, int size,
                                                QByteArray *data)
{
    // Nothing is due before the command's reply: a byte already waiting has
    // come from nowhere and would shift everything after it.
    if (targetTextWaiting())
        return BlockRead::Stray;
    // The block command carries 16 bits of the word address; the chip takes
    // the rest from its extended byte.
    if (command == 0xC1 && !loadExtendedAddress(address))
        return linkFailed() ? BlockRead::LineFailed : BlockRead::Missing;
    unsigned char reply[4] = {};
    if (exchange(reply, bridge, command, high(address), low(address)) != Exchange::Done)
        return linkFailed() ? BlockRead::LineFailed : BlockRead::Missing;
    if (reply[0] != bridge || reply[1] != command)
        return BlockRead::Stray;
    *data = readReply(size, true);
    if (data->size() != size)
        return linkFailed() ? BlockRead::LineFailed : BlockRead::Missing;
    return BlockRead::Done;
}

int BridgeMethod::readMemory(const ReadRequest &request, QByteArray *memory)
{
    const bool flash = request.flash;
    const int block = flash ? 256 : 128;
    const unsigned char command = flash ? 0xC1 : 0xC3;
    const int total = stretchBytes(request.stretches);

    // What an earlier command left on the line must not shift this read.
    {
        PortLock held = lockPort();
        if (held)
            held->purge();
        replyData.clear();
    }
    for (int failures = 0;;) {
        unsigned char reply[4] = {};
        const Exchange setSize = exchange(reply, bridge, cmdSetBlockSize, high(block), low(block));
        if (setSize == Exchange::Done && reply[1] == cmdSetBlockSize)
            break;
        if (linkFailed() || ++failures == blockTries) {
            if (setSize == Exchange::Done)
                failSilent(QCoreApplication::translate("ComThread", "tr_err_br_responce"));
            else
                errorString = portErrorText();
            return -1;
        }
        resynchronise();
    }
    request.progress(0, total);

    // The blocks that hold the stretches, and how many of the asked bytes
    // each brings.
    QVector<int> offsets;
    QVector<int> asked;
    for (const MemoryStretch &s : request.stretches) {
        for (int offset = s.start / block * block; offset < s.end(); offset += block) {
            const int overlap = qMin(offset + block, s.end()) - qMax(offset, s.start);
            if (!offsets.isEmpty() && offsets.last() == offset) {
                asked.last() += overlap;
            } else {
                offsets << offset;
                asked << overlap;
            }
        }
    }
    QVector<int> failures(offsets.size(), 0);
    int done = 0;
    for (int k = 0; k < offsets.size();) {
        QByteArray data;
        const BlockRead outcome = readBlock(command, flash ? offsets[k] / 2 : offsets[k], block, &data);
        if (outcome == BlockRead::Done) {
            const int keep = qMin(block, memory->size() - offsets[k]);
            memory->replace(offsets[k], keep, data.constData(), keep);
            done += asked[k];
            if (!request.progress(qMin(done, total), total))
                return -1;
            ++k;
            continue;
        }
        if (outcome == BlockRead::LineFailed) {
            errorString = portErrorText();
            return -1;
        }
        if (++failures[k] == blockTries) {
            const QString failure = portFailureText();
            const QString cause = failure.isEmpty() ? QString() : QLatin1Char(' ') + failure;
            errorString = QCoreApplication::translate("ComThread", "tr_err_blockread")
                              .arg(QStringLiteral("%1").arg(offsets[k], 4, 16, QLatin1Char('0')).toUpper()) +
                          cause;
            return -1;
        }
        resynchronise();
        // Bytes out of place may have come inside the block before, whose end
        // then arrived as this one's start: that block is read again too.
        if (k > 0) {
            --k;
            done -= asked[k];
        }
    }
    request.progress(total, total);
    return 0;
}
