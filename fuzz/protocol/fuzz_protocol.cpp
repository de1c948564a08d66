// SPDX-License-Identifier: GPL-3.0-or-later
// Drives ComThread's bridge protocol, its short operations and the bodies of
// the read jobs over a line that answers every read from the input. The first
// two bytes choose the method and the device's page geometry; the rest is a
// script: one byte picks the next operation, and each read of the line takes
// its answer from the bytes that follow (see ScriptedLine::read).
#include "bridgemethod.h"
#include "comthread.h"
#include "deviceinfo.h"
#include "serialline.h"
#include "serialport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The fuzz input, consumed from the front. A spent script answers zeros.
struct Script {
    const uint8_t *data;
    size_t size;

    bool atEnd() const { return size == 0; }
    uint8_t next()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    int take(unsigned char *out, int count)
    {
        const int n = int(std::min(size, size_t(count)));
        std::memcpy(out, data, size_t(n));
        data += n;
        size -= size_t(n);
        return n;
    }
};

class ScriptedLine : public SerialLine
{
public:
    explicit ScriptedLine(Script *script) : script(script) {}

    bool setQueueSizes(int, int) override { return true; }
    bool setLineSettings(int) override { return true; }
    bool setTimeouts(int, int, int) override { return true; }
    bool setRts(bool) override { return true; }
    bool setDtr(bool) override { return true; }
    // The SPI method reads one bit per status read: low bits are the modem
    // lines, a high nibble of F fails the read.
    bool modemStatus(unsigned *bits) override
    {
        const uint8_t b = script->next();
        *bits = b & 0x0Fu;
        return (b & 0xF0u) != 0xF0u;
    }
    bool purge() override { return true; }
    int bytesWaiting() override { return 0; }
    int write(const unsigned char *data, int count) override
    {
        if (count >= 4)
            std::memcpy(lastFrame, data + count - 4, 4);
        return count;
    }
    // A script byte sets how the next reads are answered: its low three bits
    // the kind, the rest how many further reads answer the same way.
    int read(unsigned char *data, int count) override
    {
        if (repeats == 0) {
            if (script->atEnd())
                return 0; // silence
            const uint8_t b = script->next();
            kind = b & 7u;
            repeats = b >> 3;
        } else {
            --repeats;
        }
        switch (kind) {
        case 3: // a short read
            return script->take(data, script->next() % std::max(count, 1));
        case 4: // silence
            return 0;
        case 5: // received-character frames
            for (int i = 0; i < count; ++i)
                data[i] = i % 4 == 0 ? 0xFF : i % 4 == 1 ? 0xF2 : i % 4 == 2 ? script->next() : 0;
            return count;
        case 6: // the frame last sent, as the bridge echoes its commands
            for (int i = 0; i < count; ++i)
                data[i] = lastFrame[i % 4];
            return count;
        case 7: // the line fails
            return -1;
        default: // raw bytes, fewer once the script is spent
            return script->take(data, count);
        }
    }

private:
    Script *script;
    unsigned char lastFrame[4] = {};
    unsigned kind = 0;
    unsigned repeats = 0;
};

// A finished read that reports no failure carries the memory up to the end
// of what it was asked to read.
struct EventCheck {
    int readSize = 0;

    void check(const ThreadEvent &event) const
    {
        if (event.finished && event.result >= 0 && event.data[0].toByteArray().size() != readSize)
            __builtin_trap();
    }
};

class FuzzedComThread : public ComThread
{
public:
    using ComThread::jobDevice;
    using ComThread::jobType;
    using ComThread::openLine;
    using ComThread::protocol;
    using ComThread::readStretches;
    using ComThread::run;

    // The bridge's protocol when the port speaks it, else nullptr.
    BridgeMethod *bridge() const { return dynamic_cast<BridgeMethod *>(protocol()); }
};

// What a read job is asked for, in the form its start gives it: in address
// order, inside the memory, apart from each other. The whole memory, its
// first bytes, or up to three stretches.
MemoryStretches stretchesFor(Script *script, int size)
{
    MemoryStretches stretches;
    if (size <= 0)
        return stretches;
    const uint8_t shape = script->next();
    if (shape % 3 == 0)
        return {{0, size}};
    if (shape % 3 == 1)
        return {{0, 1 + script->next() * size / 256}};
    int start = script->next() % 64;
    for (int k = 0; k < 3 && start < size; ++k) {
        const int length = std::min(1 + script->next() % 64, size - start);
        stretches.append({start, length});
        start += length + 1 + script->next() % 64;
    }
    return stretches;
}

void runScript(Script *script, FuzzedComThread *com, const DeviceInfo &device, EventCheck *check)
{
    for (int steps = 0; steps < 64 && !script->atEnd(); ++steps) {
        switch (script->next() % 12) {
        case 0: {
            unsigned char frame[4] = {};
            script->take(frame, 4);
            unsigned char reply[4];
            if (BridgeMethod *bridge = com->bridge())
                bridge->sendCommand(reply, frame[0], frame[1], frame[2], frame[3]);
            break;
        }
        case 1:
        case 2: {
            const int length = 4 * (script->next() % 80);
            const bool raw = script->next() & 1;
            BridgeMethod *bridge = com->bridge();
            const QByteArray reply = bridge ? bridge->readReply(length, raw) : QByteArray();
            if (!reply.isEmpty() && reply.size() != length)
                __builtin_trap();
            break;
        }
        case 3:
            if (BridgeMethod *bridge = com->bridge())
                bridge->collectReceived();
            break;
        case 4: {
            int version = 0;
            com->readBridgeVersion(&version);
            break;
        }
        case 5:
            com->programEnable();
            break;
        case 6: {
            QString signature;
            if (com->readSignature(&signature) && signature.size() != 6)
                __builtin_trap();
            break;
        }
        case 7: {
            QByteArray fuses;
            com->readFuses(&fuses);
            break;
        }
        case 8: {
            int states[6];
            com->readPins(states);
            for (int state : states) {
                if (state != PinState::Low && state != PinState::High)
                    __builtin_trap();
            }
            break;
        }
        case 9:
        case 10: {
            // The job's body, run here instead of on the thread.
            const bool flash = script->next() & 1;
            com->jobType = flash ? ComThread::ReadFlash : ComThread::ReadEeprom;
            com->readStretches = stretchesFor(script, flash ? device.flashSize() : device.eepromSize());
            check->readSize = com->readStretches.isEmpty() ? 0 : com->readStretches.last().end();
            com->run();
            // All receivers: only a full pass empties Qt's queue of posted
            // events, which otherwise grows with every input.
            QCoreApplication::sendPostedEvents();
            break;
        }
        default:
            com->purge();
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv); // the posted events need one
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Script script{data, size};
    const uint8_t mode = script.next();
    const uint8_t geometry = script.next();
    // Geometries that the jobs accept (whole flash words, a page per block)
    // and small enough that an SPI read stays quick.
    DeviceInfo device;
    device.flashPageSize = 2 << (geometry % 4);
    device.flashPageCount = (geometry >> 3) % 17;
    device.eepromPageSize = 1 + (mode >> 1) % 8;
    device.eepromPageCount = (mode >> 4) % 17;

    FuzzedComThread com;
    EventCheck check;
    QObject::connect(&com, &ComThread::jobEvent, [&check](const ThreadEvent &event) { check.check(event); });
    // With no rate the port's reads never wait for bytes still crossing the
    // line: each read is one answer of the script, independent of the clock.
    Connection connection;
    connection.mode = mode & 1 ? SynchMode::Spi : SynchMode::Async;
    connection.spiDelayUs = 0;
    com.openLine(new ScriptedLine(&script), connection);
    com.setDevice(device);
    com.jobDevice = device;
    runScript(&script, &com, device, &check);
    return 0;
}
