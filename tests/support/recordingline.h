// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialline.h"

#include <algorithm>
#include <string>
#include <vector>

// A line that records what SerialPort does with it: the bytes written, the
// modem-line calls in order, and DCD levels given to successive status reads.
class RecordingLine : public SerialLine
{
public:
    std::vector<unsigned char> written;
    std::vector<std::string> calls; // modem line calls in order
    int writeLimit = 1 << 30;       // bytes accepted per write call
    int writeCalls = 0;
    std::vector<bool> dcdBits; // DCD level returned by successive status reads
    size_t statusReads = 0;
    int failStatusAt = -1; // status read number that fails

    bool setQueueSizes(int, int) override { return true; }
    std::vector<int> rates; // every rate set, in order
    bool setLineSettings(int baudRate) override
    {
        rates.push_back(baudRate);
        return true;
    }
    bool setTimeouts(int, int, int) override { return true; }
    bool setRts(bool on) override
    {
        calls.push_back(on ? "RTS1" : "RTS0");
        return true;
    }
    bool setDtr(bool on) override
    {
        calls.push_back(on ? "DTR1" : "DTR0");
        return true;
    }
    bool modemStatus(unsigned *bits) override
    {
        calls.push_back("STATUS");
        const size_t n = statusReads++;
        if (int(n) == failStatusAt)
            return false;
        *bits = (n < dcdBits.size() && dcdBits[n]) ? unsigned(SerialLine::Dcd) : 0u;
        return true;
    }
    bool purge() override { return true; }
    int bytesWaiting() override { return 0; }
    int write(const unsigned char *data, int count) override
    {
        ++writeCalls;
        const int n = std::min(count, writeLimit);
        written.insert(written.end(), data, data + n);
        return n;
    }
    int read(unsigned char *, int) override { return 0; }
};
