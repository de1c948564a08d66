// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simboard.h"

#include <cstdint>
#include <vector>

// An Arduino running the ArduinoISP example sketch (version 1.18), the chip
// on its SPI pins and its pin 10 on the chip's reset. The sketch's steps are
// kept as they are, its page logic and its faults included.
// Simulator::Board::IspSketch describes what the PC sees.
class SimIspSketch : public SimBoard
{
public:
    SimIspSketch(SimTarget &target, const Simulator::BoardTimes &times);

    void powerUp(Time t) override;

protected:
    void take(uint8_t byte, Time at) override;

private:
    // Carries out the command as far as its bytes so far allow.
    void step();
    // The sketch's replies that end a command on its 0x20.
    void emptyReply(uint8_t end);
    void byteReply(uint8_t value, uint8_t end);
    void finish();

    void startProgramming();
    void endProgramming();
    void resetTarget(bool reset);
    // One instruction at the time `now`, which it moves on; without SPI
    // running the sketch hangs.
    uint8_t spi(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

    void programPage();
    void writeFlashPages(int length);
    void commit(unsigned page);
    unsigned currentPage() const;
    void writeEepromChunk(int from, int to);
    void readPage();
    void readSignature();

    std::vector<uint8_t> command;
    std::vector<uint8_t> buffer;
    Time now{};
    bool hung = false;
    // Programming mode: SPI runs from 'P' to 'Q'.
    bool spiRunning = false;
    bool resetActiveHigh = false;
    int pageSize = 0;   // bytes, from Set Device
    int eepromSize = 0; // bytes, from Set Device
    uint16_t here = 0;  // word address
    uint8_t universalResult = 0;
};
