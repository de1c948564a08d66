// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialport.h"

#include "platformline.h"
#include "portname.h"
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
// A write call that keeps transferring nothing is given up after this many tries.
constexpr int maxStalledWrites = 3;

std::mutex traceMutex;
std::FILE *traceOut = nullptr; // guarded by traceMutex
} // namespace

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const char *portName, int rate)
{
    return open(portName, rate, OpenOptions());
}

bool SerialPort::open(const char *portName, int rate, const OpenOptions &options)
{
    if (handle)
        return true;

    baudRate = rate;
    givenName = portName ? portName : "";
    std::string chip;
    const bool simulated = PortName::simulatorChip(portName, &chip);
    bool fits;
    if (simulated)
        fits = std::snprintf(name, sizeof name, "%s", portName) < int(sizeof name);
    else
        fits = PortName::devicePath(portName, name, sizeof name);
    if (!fits)
        return fail(IoErrPort, 0);

    failedLine = false;
    lineFreeAt = Clock::time_point();
    int openError = 0;
    modemLines = true;
    SimOpenError simError = SimOpenError::None;
    // KIPLO_SIM_REAL_RATE=1: the simulated line carries bytes at the rate the
    // port is opened with, so that a run on SIM lasts what it would on a real
    // line.
    const char *realRate = simulated ? std::getenv("KIPLO_SIM_REAL_RATE") : nullptr;
    const int simRate = realRate && std::strcmp(realRate, "1") == 0 ? baudRate : 0;
    handle = simulated ? openSimulatorLine(chip, options.board, PortName::simulatorBoard(portName), &simError,
                                           simRate)
                       : openPlatformLine(name, &openError);
    if (!handle) {
        fail(IoErrPort, openError);
        lastFailure.unknownSimulatedChip = simError == SimOpenError::UnknownChip;
        lastFailure.portInUse =
            simError == SimOpenError::InUse || (!simulated && platformPortInUse(openError));
        if (lastFailure.portInUse && !simulated)
            lastFailure.holderPid = platformPortHolder(name, &lastFailure.holderProgram);
        return false;
    }
    openedAt = Clock::now();
    if (!handle->setQueueSizes(4096, 4096))
        return fail(IoErrBuffer, handle->systemError());
    if (!handle->setLineSettings(9600))
        return fail(IoErrPort, handle->systemError());
    // A rate the driver refuses leaves the line at 9600 baud.
    handle->setLineSettings(baudRate);
    if (!handle->setTimeouts(readIntervalMs, 20, 1000))
        return fail(IoErrPort, handle->systemError());
    if (!handle->setRts(false) || !handle->setDtr(false)) {
        if (!options.modemLinesOptional || !handle->lacksModemLines())
            return fail(IoErrPin, handle->systemError());
        modemLines = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    if (!handle->purge())
        return fail(IoErrBuffer, handle->systemError());
    return true;
}

void SerialPort::adopt(SerialLine *line, int rate)
{
    close();
    handle = line;
    baudRate = rate;
    openedAt = Clock::now();
    failedLine = false;
    lineFreeAt = Clock::time_point();
    modemLines = true;
}

void SerialPort::close()
{
    delete handle;
    handle = nullptr;
}

bool SerialPort::purge()
{
    if (!handle)
        return fail(IoErrPort, 0);
    if (!handle->purge())
        return fail(IoErrBuffer, handle->systemError());
    return true;
}

int SerialPort::bytesWaiting()
{
    if (!handle)
        return 0;
    const int n = handle->bytesWaiting();
    return n < 0 ? 0 : n;
}

bool SerialPort::modemStatus(int *cts, int *dsr, int *ring, int *dcd)
{
    unsigned bits = 0;
    // A line opened without modem lines has its inputs at rest.
    if (handle && !modemLines) {
        for (int *level : {cts, dsr, ring, dcd}) {
            if (level)
                *level = 0;
        }
        return true;
    }
    if (!handle || !handle->modemStatus(&bits)) {
        failedLine = failedLine || handle != nullptr;
        return fail(IoErrPin, handle ? handle->systemError() : 0);
    }
    if (cts)
        *cts = (bits & SerialLine::Cts) ? 1 : 0;
    if (dsr)
        *dsr = (bits & SerialLine::Dsr) ? 1 : 0;
    if (ring)
        *ring = (bits & SerialLine::Ring) ? 1 : 0;
    if (dcd)
        *dcd = (bits & SerialLine::Dcd) ? 1 : 0;
    return true;
}

bool SerialPort::write(const unsigned char *data, int length)
{
    if (baudRate > 0) {
        // Ten bit times per byte: start bit, eight data bits, stop bit.
        const auto lineTime = std::chrono::microseconds(10000000LL * length / baudRate);
        lineFreeAt = std::max(Clock::now(), lineFreeAt) + lineTime;
    }
    int stalls = 0;
    while (length > 0) {
        const int n = handle ? handle->write(data, length) : -1;
        if (n < 0 || (n == 0 && ++stalls >= maxStalledWrites)) {
            failedLine = failedLine || (handle != nullptr && n < 0);
            return fail(IoErrSend, handle && n < 0 ? handle->systemError() : 0);
        }
        if (n > 0)
            stalls = 0;
        trace('>', data, n);
        data += n;
        length -= n;
    }
    return true;
}

int SerialPort::read(unsigned char *buffer, int length)
{
    int got = 0;
    for (;;) {
        const int n = handle ? handle->read(buffer + got, length - got) : -1;
        if (n > 0)
            trace('<', buffer + got, n);
        if (n < 0) {
            failedLine = failedLine || handle != nullptr;
            fail(IoErrReceive, handle ? handle->systemError() : 0);
            return 0;
        }
        got += n;
        if (got == length)
            return length;
        // The line read ended after an interval of silence; it only counts
        // once our own bytes have crossed the line.
        if (Clock::now() >= lineFreeAt + std::chrono::milliseconds(readIntervalMs))
            break;
    }
    fail(IoErrReceive, 0);
    return 0;
}

bool SerialPort::setRts(bool on)
{
    if (!handle || !handle->setRts(on))
        return fail(IoErrPin, handle ? handle->systemError() : 0);
    return true;
}

bool SerialPort::setDtr(bool on)
{
    if (!handle || !handle->setDtr(on))
        return fail(IoErrPin, handle ? handle->systemError() : 0);
    return true;
}

bool SerialPort::spiBit(bool out, bool *in)
{
    bool ok = handle->setRts(out);
    ok = handle->setDtr(true) && ok;
    if (spiDelay != 0)
        delayMicroseconds(unsigned(spiDelay));
    unsigned bits = 0;
    ok = handle->modemStatus(&bits) && ok;
    *in = (bits & SerialLine::Dcd) != 0;
    ok = handle->setDtr(false) && ok;
    if (spiDelay != 0)
        delayMicroseconds(unsigned(spiDelay));
    return ok;
}

bool SerialPort::spiTransfer(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                             unsigned char b3)
{
    if (!handle)
        return fail(IoErrPin, 0);
    const unsigned char out[4] = {b0, b1, b2, b3};
    unsigned char in[4] = {};
    for (int i = 0; i < 4; ++i) {
        unsigned char received = 0;
        for (int bit = 7; bit >= 0; --bit) {
            bool in = false;
            if (!spiBit((out[i] >> bit) & 1, &in)) {
                failedLine = true;
                return fail(IoErrPin, handle->systemError());
            }
            received = static_cast<unsigned char>((received << 1) | (in ? 1 : 0));
        }
        if (reply)
            reply[i] = received;
        in[i] = received;
    }
    trace('>', out, 4);
    trace('<', in, 4);
    return true;
}

bool SerialPort::fail(int code, int system)
{
    lastFailure = Failure();
    lastFailure.code = code;
    lastFailure.system = system;
    lastFailure.path = name;
    lastFailure.rate = baudRate;
    return false;
}

SerialPort::Failure SerialPort::takeFailure()
{
    Failure taken = lastFailure;
    lastFailure = Failure();
    return taken;
}

std::string SerialPort::Failure::systemText() const
{
    return system != 0 ? platformErrorText(system) : std::string();
}

std::string SerialPort::Failure::accessGroup() const
{
    return system != 0 ? platformAccessGroup(system, path.c_str()) : std::string();
}

std::string SerialPort::label() const
{
    if (givenName.empty() || givenName == name)
        return name;
    return givenName + " (" + name + ")";
}

void SerialPort::setTrace(std::FILE *out)
{
    std::lock_guard<std::mutex> lock(traceMutex);
    traceOut = out;
}

void SerialPort::trace(char direction, const unsigned char *data, int length) const
{
    std::lock_guard<std::mutex> lock(traceMutex);
    if (!traceOut)
        return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - openedAt).count();
    std::string text;
    char hex[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", data[i]);
        text += hex;
    }
    // One line a call, whole, so that the lines of several ports do not mix.
    std::fprintf(traceOut, "%10.3f ms %s %c%s\n", ms, givenName.c_str(), direction, text.c_str());
    std::fflush(traceOut);
}

void delayMicroseconds(unsigned int us)
{
    platformDelayMicroseconds(us);
}
