#include "simulatorstate.h"

#include "serialline.h"

#include <algorithm>
#include <thread>

Simulator::State::State(const SimChip &chip) : target(chip), bridge(target)
{
    bridge.replyOut = [this](const uint8_t *bytes, int count) { queueReply(bytes, count); };
    bridge.dataOut = [this](const uint8_t *bytes, int count) {
        if (!mute)
            queueData(bytes, count);
    };
}

void Simulator::State::powerUp()
{
    target.powerUp();
    bridge.powerUp();
    toPc.clear();
    lastAt = {};
    byteTime = {};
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
    spiLog.clear();
    modemCalls = 0;
}

long Simulator::State::lineOpen()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Like a COM port, the line opens only once at a time, and not while the
    // adapter is gone.
    if (isVanished || activeLine != 0)
        return 0;
    activeLine = ++openCount;
    rts = false;
    dtr = false;
    target.spiResync();
    return activeLine;
}

void Simulator::State::lineClose(long id)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (id != activeLine)
        return;
    activeLine = 0;
    toPc.clear();
    lastAt = {};
    toBridge.clear();
    toBridgeLastAt = {};
    bridge.dropPartialInput();
    rts = false;
    dtr = false;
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
    bridge.receive(data, sent);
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
    rts = on;
    return true;
}

bool Simulator::State::lineSetDtr(long id, bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!lineAlive(id))
        return false;
    ++modemCalls;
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
    *bits =
        (cts ? SerialLine::Cts : 0u) | (dsr ? SerialLine::Dsr : 0u) | (target.miso() ? SerialLine::Dcd : 0u);
    return true;
}

void Simulator::State::deliverDue(Clock::time_point t)
{
    while (!toBridge.empty() && toBridge.front().at <= t) {
        const LineByte b = toBridge.front();
        toBridge.pop_front();
        delivering = true;
        deliveredAt = b.at;
        bridge.receive(&b.value, 1);
        delivering = false;
    }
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
