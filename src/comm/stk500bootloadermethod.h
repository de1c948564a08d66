// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stk500method.h"

// An Arduino board's own boot loader (optiboot and its kind). Entering
// programming mode resets the board through DTR and RTS, as its auto-reset
// capacitor expects, and synchronises with the boot loader as it starts. It
// erases each page it writes and nothing else, and reaches no fuses. Its
// watchdog starts the application after a second without a command, or at
// once after Leave Programming Mode; the running application is a plain
// serial console on the same line.
class Stk500BootloaderMethod : public Stk500Method
{
public:
    using Stk500Method::Stk500Method;

    // The ISP sketch answers here too (and then writes the chip on its SPI
    // pins with pages meant for a boot loader): it is told by the software
    // version it reports, before programming mode.
    bool programEnable() override;
    bool resetTarget(bool keepRunning) override;

    bool startTarget() override;
    int charsPerPass() const override;
    bool sendToTarget(const QByteArray &text) override;
    QByteArray receiveFromTarget() override;

    // The boot loader writes EEPROM bytes with its own code, whatever
    // instructions the chip takes over ISP.
    bool writesEepromBytes(const DeviceInfo &) const override { return false; }

protected:
    SerialPort::OpenOptions openOptions() const override;
    // An Arduino resets when its port opens: the pulse begins here, and the
    // first entry into programming mode ends it, so that the board starts
    // while the program does other things.
    void portOpened(SerialPort &port) override;
    // A boot loader carries no serial programming instructions (it answers
    // Universal with 0x00 whatever was asked): every operation built on them,
    // the fuses and Chip Erase among them, is refused without a byte sent.
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;
    const char *silenceKey() const override;
    bool listening() const override;
    int programAllowanceMs(bool flash, int size) const override;
    int readAllowanceMs(int size) const override;

private:
    // Asserts DTR and RTS for a moment and releases them: the board resets
    // as they are asserted. A pulse begun at opening that the boot loader
    // may still be listening after is ended instead. False on a line
    // without modem lines.
    bool pulseReset(SerialPort &port);
    static bool assertResetLines(SerialPort &port);
    static void releaseResetLines(SerialPort &port);

    // When the pulse begun at opening began; none when it has ended.
    Clock::time_point openingPulse{};
    // When the application runs after startTarget: text waits for it.
    Clock::time_point applicationFrom{};
};
