#include "serialport.h"

#include "platformline.h"
#include "serialline.h"
#include "simline.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
// A write call that keeps transferring nothing is given up after this many tries.
constexpr int maxStalledWrites = 3;
const unsigned char fillerFrame[4] = {0xFF, 0xFF, 0xCC, 0xAA};
} // namespace

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const char *portName, int rate)
{
    if (handle)
        return true;

    baudRate = rate;
    const bool simulated = isSimulatorName(portName);
    bool fits;
    if (simulated)
        fits = std::snprintf(name, sizeof name, "%s", portName) < int(sizeof name);
    else
        fits = platformDevicePath(portName, name, sizeof name);
    if (!fits) {
        lastError = IoErrPort;
        return false;
    }

    lineFailed = false;
    handle = simulated ? openSimulatorLine(name) : openPlatformLine(name);
    if (!handle) {
        lastError = IoErrPort;
        return false;
    }
    if (!handle->setQueueSizes(4096, 4096)) {
        lastError = IoErrBuffer;
        return false;
    }
    if (!handle->setLineSettings(9600)) {
        lastError = IoErrPort;
        return false;
    }
    // A rate the driver refuses leaves the line at 9600 baud.
    handle->setLineSettings(baudRate);
    if (!handle->setTimeouts(20, 20, 1000)) {
        lastError = IoErrPort;
        return false;
    }
    if (!handle->setRts(false) || !handle->setDtr(false)) {
        lastError = IoErrPin;
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!handle->purge()) {
        lastError = IoErrBuffer;
        return false;
    }
    return true;
}

void SerialPort::close()
{
    delete handle;
    handle = nullptr;
}

bool SerialPort::purge()
{
    if (!handle) {
        lastError = IoErrPort;
        return false;
    }
    if (!handle->purge()) {
        lastError = IoErrBuffer;
        return false;
    }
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
    if (!handle || !handle->modemStatus(&bits)) {
        lineFailed = lineFailed || handle != nullptr;
        lastError = IoErrPin;
        return false;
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

bool SerialPort::writeBlock(const unsigned char *data, int length)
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
    return writeAll(blockBuffer, total);
}

bool SerialPort::writeAll(const unsigned char *data, int length)
{
    int stalls = 0;
    while (length > 0) {
        const int n = handle ? handle->write(data, length) : -1;
        if (n < 0 || (n == 0 && ++stalls >= maxStalledWrites)) {
            lineFailed = lineFailed || (handle != nullptr && n < 0);
            lastError = IoErrSend;
            return false;
        }
        if (n > 0)
            stalls = 0;
        data += n;
        length -= n;
    }
    return true;
}

int SerialPort::read(unsigned char *buffer, int length)
{
    const int n = handle ? handle->read(buffer, length) : -1;
    if (n == length)
        return length;
    lineFailed = lineFailed || (handle != nullptr && n < 0);
    lastError = IoErrReceive;
    return 0;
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
    if (!handle) {
        lastError = IoErrPin;
        return false;
    }
    const unsigned char out[4] = {b0, b1, b2, b3};
    for (int i = 0; i < 4; ++i) {
        unsigned char received = 0;
        for (int bit = 7; bit >= 0; --bit) {
            bool in = false;
            if (!spiBit((out[i] >> bit) & 1, &in)) {
                lineFailed = true;
                lastError = IoErrPin;
                return false;
            }
            received = static_cast<unsigned char>((received << 1) | (in ? 1 : 0));
        }
        if (reply)
            reply[i] = received;
    }
    return true;
}

void delayMicroseconds(unsigned int us)
{
    platformDelayMicroseconds(us);
}
