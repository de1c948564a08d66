// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What SerialPort needs of an open serial line. The line is chosen when it is
// opened: the termios line (Linux and other POSIX systems), the Win32 line, or
// the built-in simulator. Only SerialPort calls it; it has no lock of its own.
class SerialLine
{
public:
    // Modem status bits reported by modemStatus().
    enum ModemBit : unsigned { Cts = 1u, Dsr = 2u, Ring = 4u, Dcd = 8u };

    virtual ~SerialLine() = default;

    // Input and output queue sizes of the driver, in bytes.
    virtual bool setQueueSizes(int inputBytes, int outputBytes) = 0;
    // Raw 8N1 at baudRate: binary, no parity, no flow control of any kind,
    // no character replacement, RTS and DTR under program control.
    virtual bool setLineSettings(int baudRate) = 0;
    // The frame around each byte: 8N1 (setLineSettings' own), or 8 data
    // bits, even parity and 2 stop bits as the one-wire UPDI interface takes
    // them. It stays through later rate changes.
    enum class Framing { EightNone1, EightEven2 };
    virtual bool setFraming(Framing framing) { return framing == Framing::EightNone1; }
    // Holds the line low for about ms milliseconds (a BREAK) and releases it;
    // false where the driver has no break call, which the caller then makes
    // of a 0x00 at a low rate.
    virtual bool sendBreak(int ms)
    {
        (void)ms;
        return false;
    }
    // A read ends once intervalMs pass without a byte, also when none comes at
    // all; a write call is bounded by multiplierMs per byte plus constantMs.
    virtual bool setTimeouts(int intervalMs, int multiplierMs, int constantMs) = 0;

    // Modem control lines; the change is on the line when the call returns.
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    // Current CTS, DSR, RING and DCD levels as ModemBit flags.
    virtual bool modemStatus(unsigned *bits) = 0;

    // Discards both queues and aborts pending transfers.
    virtual bool purge() = 0;
    // Received bytes waiting in the input queue; -1 when it cannot be told.
    virtual int bytesWaiting() = 0;

    // Sends up to count bytes and returns once the driver has taken them (a
    // USB adapter may still be sending them at the line rate); returns the
    // number taken (0 allowed), or -1 on failure.
    virtual int write(const unsigned char *data, int count) = 0;
    // Waits for count bytes or for the read interval of silence; returns the
    // number read (possibly fewer than count), or -1 on failure.
    virtual int read(unsigned char *data, int count) = 0;

    // The operating system's code (errno, GetLastError) for the last call
    // that failed; 0 when the system gave none.
    virtual int systemError() const { return 0; }
    // True when the last modem-line call failed because the line has no
    // modem lines at all (a pseudo-terminal), not because it went wrong.
    virtual bool lacksModemLines() const { return false; }
};
