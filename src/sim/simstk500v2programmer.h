// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simstk500v2board.h"

#include <array>
#include <cstdint>
#include <vector>

// A serial ISP programmer speaking STK500 version 2 (an STK500 or one of the
// many programmers built after it) with the chip on its ISP pins.
// Simulator::Board::Stk500v2Programmer describes what the PC sees.
class SimStk500v2Programmer : public SimStk500v2Board
{
public:
    SimStk500v2Programmer(SimTarget &target, const Simulator::BoardTimes &times);

    void powerUp(Time t) override;

protected:
    Time process(const std::vector<uint8_t> &body, Time at, std::vector<uint8_t> *answer) override;
    // The programmer says the checksum was wrong.
    void checksumMismatch(uint8_t seq, Time at) override;

private:
    // One instruction to the chip at `now`, which it moves on; the bytes
    // shifted out.
    std::array<uint8_t, 4> spi(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    bool enterProgramming(const std::vector<uint8_t> &body);
    void program(const std::vector<uint8_t> &body, bool flash);
    void read(int size, uint8_t instruction, bool flash, std::vector<uint8_t> *answer);
    // Load Extended Address Byte where the address's third byte is not the
    // one the chip holds (only with bit 31 of Load Address).
    void extendAddress();

    Time now{};
    bool programming = false;
    uint32_t address = 0;      // words for flash, bytes for EEPROM
    bool extended = false;     // bit 31 of Load Address
    int chipExtendedByte = -1; // what the chip holds; -1: not known
    std::array<uint8_t, 256> parameters{};
};
