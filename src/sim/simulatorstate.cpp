// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatorstate.h"

#include "serialline.h"

#include <algorithm>
#include <thread>

Simulator::State::State(const SimChip &chip)
    : target(chip), bridge(target), bootloader(target, boardTimes), sketch(target, boardTimes),
      megaBootloader(target, boardTimes), stk500v2Programmer(target, boardTimes), updi(target, boardTimes)
{
    bridge.replyOut = [this](const uint8_t *bytes, int count) { queueReply(bytes, count); };
    bridge.dataOut = [this](const uint8_t *bytes, int count) {
        if (!mute)
            queueData(bytes, count);
    };
    for (SimBoard *b :
         {static_cast<SimBoard *>(&bootloader), static_cast<SimBoard *>(&sketch),
          static_cast<SimBoard *>(&megaBootloader), static_cast<SimBoard *>(&stk500v2Programmer),
          static_cast<SimBoard *>(&updi)}) {
        b->replyOut = [this](const SimBoard::Reply &reply) { queueBoardReply(reply); };
        b->dataOut = [this](const SimBoard::Reply &data) { queueBoardData(data); };
        b->resetOut = [this](Clock::time_point t) { cutBoardOutput(t); };
        b->spiOut = [this](const SimTarget::Instruction &instruction) { spiLog.push_back(instruction); };
    }
}

void Simulator::State::powerUp()
{
    target.powerUp();
    bridge.powerUp();
    bootloader.setVersion(8, 0);
    updi.factoryReset();
    toPc.clear();
    lastAt = {};
    setByteTime(0);
    buffered = false;
    toBridge.clear();
    toBridgeLastAt = {};
    isVanished = false;
    vanishCountdown = -1;
    dsr = false;
    cts = false;
    dropCount = 0;
    delayCount = 0;
    delayMs = 0;
    garbleCount = 0;
    truncateBytes = -1;
    mute = false;
    written.clear();
    toPcCount = 0;
    spiLog.clear();
    modemCalls = 0;
    boardTimes = Simulator::BoardTimes();
    noSyncCount = 0;
    wrongSequenceCount = 0;
    badChecksumCount = 0;
    boardBaud = 0;
    pluggedBoard = -1;
    resets = 0;
    if (SimBoard *b = activeBoard())
        b->powerUp(Clock::now());
}

long Simulator::State::lineOpen(Board plugged, const std::string &portName)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Like a COM port, the line opens only once at a time, and not while the
    // adapter is gone.
    if (isVanished || activeLine != 0)
        return 0;
    // What the board did while no line was open went nowhere.
    const Clock::time_point t = Clock::now();
    if (SimBoard *b = activeBoard())
        b->advance(t);
    if (pluggedBoard >= 0)
        plugged = Board(pluggedBoard);
    if (plugged != board)
        plug(plugged, t);
    activeLine = ++openCount;
    activeName = portName;
    rts = false;
    dtr = false;
    lineBaud = 0;
    target.spiResync();
    return activeLine;
}

bool Simulator::State::lineOpenAs(std::string *portName) const
{
    std::lock_guard<std::mutex> lock(mutex);
    *portName = activeName;
    return activeLine != 0;
}

void Simulator::State::lineClose(long id)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (id != activeLine)
        return;
    if (board != Board::Bridge)
        deliverDue(Clock::now());
    activeLine = 0;
    toPc.clear();
    lastAt = {};
    toBridge.clear();
    toBridgeLastAt = {};
    bridge.dropPartialInput();
    rts = false;
    dtr = false;
}

bool Simulator::State::lineSetBaud(long id, int baud)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    if (board != Board::Bridge)
        deliverDue(Clock::now());
    lineBaud = baud;
    if (board == Board::Updi) {
        updi.setLineBaud(baud);
        // A UPDI adapter carries each byte at the rate the port is set to.
        if (lineRate > 0)
            setByteTime(baud);
    }
    return true;
}

void Simulator::State::setByteTime(int baud)
{
    lineRate = baud;
    const int bits = evenParity2Stop ? 12 : 10;
    byteTime = baud > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(bits)) / baud
                        : Clock::duration::zero();
    updi.setLineTimed(baud > 0);
}

bool Simulator::State::lineSetFraming(long id, bool evenParity2)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    evenParity2Stop = evenParity2;
    if (lineRate > 0)
        setByteTime(lineRate);
    updi.setFramingMatches(evenParity2);
    return true;
}

bool Simulator::State::lineBreak(long id, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    // The line is low for the break's length; on an instant line the chip
    // sees it at once.
    Clock::time_point at = std::max(Clock::now(), toBridgeLastAt);
    if (byteTime > Clock::duration::zero())
        at += std::chrono::milliseconds(ms);
    deliverDue(at);
    toBridgeLastAt = at;
    if (board == Board::Updi)
        updi.lineBreak(at);
    arrived.notify_all();
    if (byteTime > Clock::duration::zero()) {
        lock.unlock();
        std::this_thread::sleep_until(at);
    }
    return true;
}

int Simulator::State::lineWrite(long id, const uint8_t *data, int count)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return -1;
    if (count <= 0)
        return 0;
    int sent = count;
    bool vanishes = false;
    if (vanishCountdown >= 0) {
        vanishes = vanishCountdown <= count;
        sent = vanishes ? static_cast<int>(vanishCountdown) : count;
        vanishCountdown = vanishes ? -1 : vanishCountdown - count;
    }
    if (buffered) {
        // The adapter holds the bytes and sends them on at the line rate.
        written.insert(written.end(), data, data + sent);
        Clock::time_point at = std::max(Clock::now(), toBridgeLastAt);
        for (int i = 0; i < sent; ++i) {
            at += byteTime;
            toBridge.push_back({data[i], at});
        }
        toBridgeLastAt = at;
        arrived.notify_all();
        if (vanishes) {
            vanish();
            return -1;
        }
        return count;
    }
    if (byteTime > Clock::duration::zero()) {
        const Clock::time_point end = Clock::now() + byteTime * sent;
        lock.unlock();
        std::this_thread::sleep_until(end);
        lock.lock();
        if (!lineAlive(id))
            return -1;
    }
    written.insert(written.end(), data, data + sent);
    if (board == Board::Bridge) {
        bridge.receive(data, sent);
    } else {
        // The bytes crossed the line one after another, the last just now.
        const Clock::time_point end = Clock::now();
        for (int i = 0; i < sent; ++i)
            boardReceive(data[i], end - byteTime * (sent - 1 - i));
    }
    if (vanishes) {
        vanish();
        return -1;
    }
    return count;
}

int Simulator::State::lineRead(long id, uint8_t *data, int count, int intervalMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    const Clock::duration interval = std::chrono::milliseconds(std::max(intervalMs, 0));
    Clock::time_point lastArrival = Clock::now();
    int got = 0;
    for (;;) {
        if (!lineAlive(id))
            return -1;
        const Clock::time_point now = Clock::now();
        deliverDue(now);
        while (got < count && !toPc.empty() && toPc.front().at <= now) {
            data[got++] = toPc.front().value;
            lastArrival = std::max(lastArrival, toPc.front().at);
            toPc.pop_front();
        }
        // The read ends after the interval of silence, also when nothing came.
        const Clock::time_point deadline = lastArrival + interval;
        if (got >= count || now >= deadline)
            return got;
        Clock::time_point wake = deadline;
        if (!toPc.empty())
            wake = std::min(wake, toPc.front().at);
        if (!toBridge.empty())
            wake = std::min(wake, toBridge.front().at);
        if (SimBoard *b = activeBoard())
            wake = std::min(wake, b->nextEvent());
        arrived.wait_until(lock, wake);
    }
}

int Simulator::State::lineBytesWaiting(long id)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return -1;
    const Clock::time_point now = Clock::now();
    deliverDue(now);
    int n = 0;
    for (const LineByte &b : toPc) {
        if (b.at > now)
            break;
        ++n;
    }
    return n;
}

bool Simulator::State::linePurge(long id)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    if (board != Board::Bridge) {
        // A board's bytes still on their way come after the purge.
        const Clock::time_point t = Clock::now();
        deliverDue(t);
        while (!toPc.empty() && toPc.front().at <= t)
            toPc.pop_front();
        return true;
    }
    toPc.clear();
    lastAt = {};
    return true;
}

bool Simulator::State::lineSetRts(long id, bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    ++modemCalls;
    if (board != Board::Bridge) {
        setModemLines(on, dtr);
        return true;
    }
    rts = on;
    return true;
}

bool Simulator::State::lineSetDtr(long id, bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    ++modemCalls;
    if (board != Board::Bridge) {
        setModemLines(rts, on);
        return true;
    }
    if (on && !dtr) {
        SimTarget::Instruction done;
        if (target.spiRise(rts, &done))
            spiLog.push_back(done);
    } else if (!on && dtr) {
        target.spiFall();
    }
    dtr = on;
    return true;
}

bool Simulator::State::lineModemStatus(long id, unsigned *bits)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    ++modemCalls;
    const bool miso = board == Board::Bridge && target.miso();
    *bits = (cts ? SerialLine::Cts : 0u) | (dsr ? SerialLine::Dsr : 0u) | (miso ? SerialLine::Dcd : 0u);
    return true;
}

void Simulator::State::deliverDue(Clock::time_point t)
{
    while (!toBridge.empty() && toBridge.front().at <= t) {
        const LineByte b = toBridge.front();
        toBridge.pop_front();
        if (board != Board::Bridge) {
            boardReceive(b.value, b.at);
            continue;
        }
        delivering = true;
        deliveredAt = b.at;
        bridge.receive(&b.value, 1);
        delivering = false;
    }
    if (SimBoard *b = activeBoard())
        b->advance(t);
}

void Simulator::State::queueReply(const uint8_t *bytes, int count)
{
    if (mute)
        return;
    if (dropCount > 0) {
        --dropCount;
        return;
    }
    uint8_t frame[4] = {};
    std::copy_n(bytes, std::min(count, 4), frame);
    if (garbleCount > 0) {
        --garbleCount;
        for (uint8_t &b : frame)
            b = static_cast<uint8_t>(~b);
    }
    int n = std::min(count, 4);
    if (truncateBytes >= 0) {
        n = std::min(n, truncateBytes);
        truncateBytes = -1;
    }
    Clock::duration delay{};
    if (delayCount > 0) {
        --delayCount;
        delay = std::chrono::milliseconds(delayMs);
    }
    queueData(frame, n, delay);
}

void Simulator::State::queueData(const uint8_t *bytes, int count, Clock::duration delay)
{
    if (activeLine == 0)
        return;
    // One wire: every byte follows the one before it.
    Clock::time_point at = std::max(now() + delay, lastAt);
    for (int i = 0; i < count; ++i) {
        at += byteTime;
        toPc.push_back({bytes[i], at});
    }
    lastAt = at;
    arrived.notify_all();
}

void Simulator::State::vanish()
{
    isVanished = true;
    activeLine = 0;
    vanishCountdown = -1;
    toPc.clear();
    lastAt = {};
    toBridge.clear();
    toBridgeLastAt = {};
    bridge.dropPartialInput();
    arrived.notify_all();
}

SimBoard *Simulator::State::activeBoard()
{
    switch (board) {
    case Board::Bootloader:
        return &bootloader;
    case Board::IspSketch:
        return &sketch;
    case Board::MegaBootloader:
        return &megaBootloader;
    case Board::Stk500v2Programmer:
        return &stk500v2Programmer;
    case Board::Updi:
        return &updi;
    case Board::Bridge:
        break;
    }
    return nullptr;
}

void Simulator::State::plug(Board plugged, Clock::time_point t)
{
    board = plugged;
    if (SimBoard *b = activeBoard()) {
        b->powerUp(t);
        return;
    }
    // The bridge starts with the target in reset.
    bridge.powerUp();
    target.setReset(true);
}

void Simulator::State::boardReceive(uint8_t byte, Clock::time_point at)
{
    if (baudMismatch())
        return;
    if (board == Board::Updi) {
        // TX and RX share the wire: the PC hears every byte it sends.
        queueBoardReply({{byte, at - byteTime}});
        // A 0x00 at a low rate holds the line low longer than any frame
        // of the rates the UPDI follows: a BREAK.
        if (byte == 0x00 && lineBaud > 0 && lineBaud <= 4800) {
            updi.lineBreak(at);
            return;
        }
    }
    activeBoard()->receive(byte, at);
    // A read waiting on another thread looks at the board's new timers.
    arrived.notify_all();
}

void Simulator::State::queueBoardReply(const SimBoard::Reply &reply)
{
    if (mute || baudMismatch() || reply.empty())
        return;
    if (dropCount > 0) {
        --dropCount;
        return;
    }
    SimBoard::Reply out = reply;
    if (noSyncCount > 0) {
        --noSyncCount;
        out = {{0x15, reply.front().at}};
    }
    if (garbleCount > 0) {
        --garbleCount;
        out.front().value = static_cast<uint8_t>(~out.front().value);
    }
    // An STK500 version 2 message: the sequence number is its second byte,
    // the checksum its last.
    if (wrongSequenceCount > 0 && out.size() > 2) {
        --wrongSequenceCount;
        out[1].value ^= 0x01;
        out.back().value ^= 0x01;
    } else if (badChecksumCount > 0) {
        --badChecksumCount;
        out.back().value = static_cast<uint8_t>(~out.back().value);
    }
    if (truncateBytes >= 0) {
        out.resize(std::min(out.size(), size_t(truncateBytes)));
        truncateBytes = -1;
    }
    Clock::duration delay{};
    if (delayCount > 0) {
        --delayCount;
        delay = std::chrono::milliseconds(delayMs);
    }
    for (SimBoard::Out &b : out)
        b.at += delay;
    queueBoardData(out);
}

void Simulator::State::queueBoardData(const SimBoard::Reply &data)
{
    if (mute || baudMismatch() || activeLine == 0)
        return;
    // One wire: every byte follows the one before it.
    toPcCount += long(data.size());
    for (const SimBoard::Out &b : data) {
        lastAt = std::max(b.at, lastAt) + byteTime;
        toPc.push_back({b.value, lastAt});
    }
    arrived.notify_all();
}

void Simulator::State::cutBoardOutput(Clock::time_point t)
{
    while (!toPc.empty() && toPc.back().at > t)
        toPc.pop_back();
    lastAt = std::min(lastAt, t);
}

void Simulator::State::setModemLines(bool newRts, bool newDtr)
{
    const Clock::time_point t = Clock::now();
    deliverDue(t);
    const bool asserted = newRts || newDtr;
    if (asserted && !(rts || dtr)) {
        ++resets;
        activeBoard()->resetPulse(t);
        arrived.notify_all();
    }
    rts = newRts;
    dtr = newDtr;
}
