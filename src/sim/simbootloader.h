// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simboard.h"

#include <cstdint>
#include <vector>

// An Arduino board whose chip runs an optiboot-style STK500 version 1 boot
// loader (optiboot 8.0 with EEPROM support) and, after it, the application.
// Simulator::Board::Bootloader describes what the PC sees.
class SimBootloader : public SimBoard
{
public:
    SimBootloader(SimTarget &target, const Simulator::BoardTimes &times);

    // A power-on reset: optiboot goes straight to the application.
    void powerUp(Time t) override;
    void resetPulse(Time t) override;
    void applicationSends(const uint8_t *bytes, int count, Time t) override;
    // The software version Get Parameter reports (optiboot 8.0 unless set).
    void setVersion(uint8_t major, uint8_t minor);

protected:
    void take(uint8_t byte, Time at) override;
    void timer(Time at) override;

private:
    enum class Phase { Starting, Loader, Hung, Application };

    uint8_t versionMajor = 8;
    uint8_t versionMinor = 0;

    // A reset at `at`; once the start delay has passed, `next` runs.
    void restart(Time at, Phase next);
    void startApplication(Time at);
    bool hasProgram() const;
    // The command's length with its 0x20 once its first bytes tell it; 0 before.
    int commandLength() const;
    // The length of a Program Page or Read Page as optiboot takes it, and
    // the count of data bytes that follows from it.
    int lengthField() const;
    int dataCount() const;
    void execute(Time at);
    // Program Page: returns when the board is done, or Time::max() when it hangs.
    Time programPage(Time at);
    void readPage(Time at);
    // The byte address flash pages are written and read at.
    int flashAddress() const;
    // The board loops until its watchdog bites at `until`, taking no byte.
    void hang(Time until);

    Phase phase = Phase::Application;
    Phase afterStart = Phase::Loader;
    std::chrono::microseconds watchdogPeriod{};
    std::vector<uint8_t> command;
    int address = 0; // bytes
    // Flash past 128 KiB: the byte address's bits from bit 17 up, which
    // optiboot keeps in RAMPZ from Universal's Load Extended Address Byte.
    int extendedAddress = 0;
};
