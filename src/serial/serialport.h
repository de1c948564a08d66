// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial link: the only code that touches the COM port. It opens the port
// with fixed line settings, writes bytes, reads replies of an exact length,
// drives and reports the modem lines and bit-bangs the 4-byte SPI exchange.
// It knows no protocol: the bridge's frames and blocks, the STK500 messages
// belong to the programming methods. It has no lock: the method that owns it
// hands it out only with ComThread's mutex held.

#include "simulator.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

class SerialLine;

enum SerialError {
    IoErrPort = -1,
    IoErrBuffer = -2,
    IoErrPin = -3,
    IoErrSend = -11,
    IoErrReceive = -12,
};

class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // How a line is to be opened beyond its name and rate.
    struct OpenOptions {
        // What the simulator puts behind its line: the device the method
        // expects to find there. A real line ignores it.
        Simulator::Board board = Simulator::Board::Bridge;
        // A line without modem lines (a pseudo-terminal, a network bridge)
        // opens all the same; otherwise failing to clear RTS and DTR fails
        // the open.
        bool modemLinesOptional = false;
        // How long the line rests after RTS and DTR were cleared, before
        // what arrived meanwhile is purged.
        int settleMs = 100;
    };

    bool open(const char *portName, int baudRate);
    bool open(const char *portName, int baudRate, const OpenOptions &options);
    // Takes over a line opened elsewhere (a test's scripted line), as open
    // would leave it; the port owns it from now on.
    void adopt(SerialLine *line, int baudRate);
    void close();
    bool isOpen() const { return handle != nullptr; }
    bool purge();
    int bytesWaiting();
    bool modemStatus(int *cts, int *dsr, int *ring, int *dcd);
    // Writes all length bytes, repeating after a partial write.
    bool write(const unsigned char *data, int length);
    int read(unsigned char *buffer, int length);
    // Drives a modem line; the change is on the line when the call returns.
    bool setRts(bool on);
    bool setDtr(bool on);
    bool spiTransfer(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                     unsigned char b3);
    // The port as the user knows it: the name given and, where it differs,
    // the device path ("COM1 (/dev/ttyS0)").
    std::string label() const;
    // The device path of the last open attempt, and its rate.
    const char *path() const { return name; }
    int rate() const { return baudRate; }

    // What the last failure was; code 0 when none is recorded.
    struct Failure {
        int code = 0; // SerialError
        // The operating system's code behind it (errno, GetLastError); 0
        // when the failure was not the system's (a silent line, a refused size).
        int system = 0;
        std::string path; // the device path and rate it happened on
        int rate = 0;
        // The name asked the simulator for a chip it does not have
        // ("SIM:<chip>"): no system reason then, but this one.
        bool unknownSimulatedChip = false;
        // Another opener holds the port; holderPid is that process where the
        // system tells it (else 0), holderProgram its name.
        bool portInUse = false;
        long holderPid = 0;
        std::string holderProgram;

        // The system's own words for system; empty when there is none.
        std::string systemText() const;
        // When the system refused the device to this user: the group that
        // owns it (POSIX), where joining it would let the user in; empty
        // otherwise.
        std::string accessGroup() const;
    };
    const Failure &failure() const { return lastFailure; }
    // The failure recorded, which the port forgets now.
    Failure takeFailure();

    // Microseconds after each SPI clock edge.
    void setSpiDelay(int us) { spiDelay = us; }
    // A read ends once the line has been silent this long.
    int readInterval() const { return readIntervalMs; }
    void setReadInterval(int ms) { readIntervalMs = ms; }
    // Whether the open line can drive its modem lines (see OpenOptions).
    bool hasModemLines() const { return modemLines; }
    // Whether the line itself failed (the adapter was pulled, the device
    // went away), as opposed to a silent line; cleared by open. Either of
    // the threads using the port may set it while the other reads it.
    bool lineFailed() const { return failedLine; }

    // Writes every exchange on every port's line to out in hex, one line
    // each ("12.345 ms COM1 > FF 14 00 00"), timed from the port's opening;
    // nullptr stops it. For finding a wiring fault: what went out, what came
    // back.
    static void setTrace(std::FILE *out);

private:
    using Clock = std::chrono::steady_clock;

    std::string givenName; // the name of the last open attempt, as given
    char name[100] = {};   // device path of the last open attempt
    int baudRate = 0;
    SerialLine *handle = nullptr; // null while closed
    Failure lastFailure;
    int spiDelay = 100;
    std::atomic<bool> failedLine{false};
    int readIntervalMs = 20;
    bool modemLines = true;

    // Records the failure; always false.
    bool fail(int code, int system);
    bool spiBit(bool out, bool *in);
    void trace(char direction, const unsigned char *data, int length) const;

    // When the bytes written so far will have crossed the line at baudRate. A
    // USB serial adapter (and its driver's drain) takes a block at once and
    // only then sends it at the line rate, so silence before this moment
    // says nothing about the reply.
    Clock::time_point lineFreeAt{};
    Clock::time_point openedAt{};
};

// Busy-waits us microseconds on a monotonic high-resolution clock.
void delayMicroseconds(unsigned int us);
