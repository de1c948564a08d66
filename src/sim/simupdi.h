// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simboard.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// A chip of the tinyAVR 0/1/2, megaAVR 0, AVR Dx or AVR Ex families on its
// UPDI pin, the adapter's TX joined to RX through a resistor: the UPDI's
// instruction set, its control and status registers, the ASI keys and reset,
// and the NVM controller of the chip's version with its busy times.
// Simulator::Board::Updi describes what the PC sees. The echo of the PC's
// bytes is the wire's, not the chip's: the simulator's line makes it.
class SimUpdi : public SimBoard
{
public:
    SimUpdi(SimTarget &target, const Simulator::BoardTimes &times);

    // The UPDI at power-up: listening, the chip running its program. The
    // memories stay.
    void powerUp(Time t) override;
    // Factory configuration bytes, lock and user row.
    void factoryReset();

    // The line was held low for a frame or longer at `at`.
    void lineBreak(Time at);
    // The PC's line: its rate, and whether its frames are 8E2 as the UPDI
    // takes them (otherwise every byte is a parity error).
    void setLineBaud(int baud) { lineBaud = baud; }
    void setFramingMatches(bool matches) { framingMatches = matches; }
    // Whether bytes cross the line in their time: only then does a bus
    // held by the NVM controller make the UPDI lose what keeps coming.
    void setLineTimed(bool timed) { lineTimed = timed; }

    std::vector<uint8_t> configBytes() const { return config; }
    void setConfigBytes(const std::vector<uint8_t> &bytes);
    // Whether the lock bytes hold anything but the unlocked value.
    bool locked() const;
    // Locks (as if written and reset) or unlocks the chip.
    void setLocked(bool lockIt);
    // Released from reset and not held in programming.
    bool running() const { return !resetHeld && !nvmProg; }
    // The highest rate the UPDI follows at its clock: 16 clocks a bit (the
    // data sheets recommend 17.8, 225 kbps at the default 4 MHz).
    int maxBaud() const;

protected:
    void take(uint8_t byte, Time at) override;

private:
    enum class Phase { Disabled, Idle, Opcode, Operands, Data, Error };
    // Which memory an address is in.
    enum class Area { None, Flash, Eeprom, Config, Lock, UserRow, Sigrow, Nvmctrl };

    void startInstruction(uint8_t op, Time at);
    void operandsDone(Time at);
    void dataDone(Time at);
    // The chip's answer, after the guard time.
    void answer(const std::vector<uint8_t> &bytes, Time at);
    void ack(Time at);
    Time guardEnd(Time at) const;

    uint8_t readCs(int index, Time at);
    void writeCs(int index, uint8_t value, Time at);
    void resetRequest(bool assert, Time at);
    std::vector<uint8_t> sib(int size) const;

    Area areaOf(int address, int *offset) const;
    uint8_t *cell(int address);
    uint8_t readByte(int address, Time at);
    void writeByte(int address, uint8_t value, Time at);
    bool nvmBusy(Time at) const { return at < busyUntil; }
    void busyFor(std::chrono::microseconds duration, uint8_t bits, Time at);
    void nvmCommand(uint8_t command, Time at);
    void nvmMemoryWrite(int address, uint8_t value, Time at);
    void erasePage(int address);
    void writePageBuffer(bool erase);
    void chipErase(bool byKey);

    Phase phase = Phase::Disabled;
    int lineBaud = 0;
    bool framingMatches = false;
    bool lineTimed = false;

    // The instruction under way.
    uint8_t opcode = 0;
    std::vector<uint8_t> operands;
    int operandCount = 0;
    int dataCount = 0;
    int stsAddress = 0;
    int repeatLeft = 0; // further elements after this one
    bool repeatPending = false;
    int repeatValue = 0;

    // The UPDI's registers.
    uint8_t ctrla = 0;
    uint8_t ctrlb = 0;
    uint8_t asiCtrla = 3;
    uint8_t keyStatus = 0;
    uint8_t pesig = 0;
    bool resetHeld = false;
    bool nvmProg = false;
    bool lockActive = false; // as the last reset found the lock
    int pointer = 0;
    // The chip erase a reset with the erase key started runs until then.
    Time eraseUntil{};

    // The NVM controller.
    uint8_t nvmCtrla = 0;
    std::array<uint8_t, 16> nvmRegs{};
    // The page buffer by address: what a page write commits.
    std::map<int, uint8_t> pageBuffer;
    int pageAddress = -1; // the last address written into the page buffer
    Time busyUntil{};
    uint8_t busyBits = 0;

    std::vector<uint8_t> config;
    std::vector<uint8_t> lockBytes;
    std::vector<uint8_t> userRow;
    std::vector<uint8_t> sigrow;
};
