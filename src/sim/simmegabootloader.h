// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simstk500v2board.h"

#include <cstdint>
#include <vector>

// An Arduino Mega 2560's own boot loader, the STK500 version 2 one the boards
// ship with, and after it the application. Simulator::Board::MegaBootloader
// describes what the PC sees.
class SimMegaBootloader : public SimStk500v2Board
{
public:
    SimMegaBootloader(SimTarget &target, const Simulator::BoardTimes &times);

    // A power-on reset: the application runs.
    void powerUp(Time t) override;
    void resetPulse(Time t) override;

protected:
    Time process(const std::vector<uint8_t> &body, Time at, std::vector<uint8_t> *answer) override;
    // The boot loader drops such a message without a word.
    void checksumMismatch(uint8_t, Time) override {}
    void take(uint8_t byte, Time at) override;
    void timer(Time at) override;

private:
    enum class Phase { Starting, Loader, Application };

    bool hasProgram() const;
    void startApplication(Time at);
    Time programFlash(const std::vector<uint8_t> &body, Time at);
    // The boot loader's answer to SPI_MULTI, which looks only at the
    // instruction's first byte.
    uint8_t spiMultiAnswer(const std::vector<uint8_t> &body) const;
    // Where the application section ends: the boot section above is locked.
    int applicationEnd() const;

    Phase phase = Phase::Application;
    uint32_t address = 0; // bytes
    // The page the next Program Flash erases, whatever page it writes.
    int eraseAddress = 0;
    bool tookByte = false;
};
