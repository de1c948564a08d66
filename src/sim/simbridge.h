// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class SimTarget;

// The bridge device: reads the PC's bytes as a stream of 4-byte frames, runs
// its own commands, passes AVR instructions to the target, moves pages and
// blocks, drives pins PB0..PB3 and passes characters to and from the running
// target. Not thread-safe: the simulator's lock guards it.
class SimBridge
{
public:
    static constexpr int version = 3;

    explicit SimBridge(SimTarget &target);

    // Where the bridge's output goes: reply frames (one per command or
    // instruction) and other line data (block bytes, received characters).
    std::function<void(const uint8_t *bytes, int count)> replyOut;
    std::function<void(const uint8_t *bytes, int count)> dataOut;

    // Command state, target in reset, pins as inputs without pull-up.
    void powerUp();
    // Forgets a frame or page that was cut off (the line was closed).
    void dropPartialInput();
    void receive(const uint8_t *bytes, int count);

    // The target program sent these bytes on its serial output.
    void targetOutput(const uint8_t *bytes, int count);

    // The block reads ahead .. ahead + times - 1 from now (0 = the next) put
    // these bytes on the line after the first `after` bytes of their block.
    void strayInBlockReads(int ahead, int times, int after, const std::vector<uint8_t> &bytes);

    int targetState() const { return state; }
    uint8_t pinDirections() const { return directions; }
    uint8_t pinPortBits() const { return portBits; }
    void setPinInput(int k, bool high);

private:
    enum class PageLoad { None, Flash, Eeprom };

    void frame(const uint8_t *f);
    void command(const uint8_t *f);
    void setTargetState(int s);
    void loadPage();
    void readBlock(bool flash, int address);
    uint8_t pinLevels() const;
    void reply(uint8_t code, uint8_t value);
    void passTargetOutput();

    SimTarget &target;
    uint8_t pendingFrame[4] = {};
    int pendingFill = 0;
    PageLoad pageLoad = PageLoad::None;
    std::vector<uint8_t> pageBytes;
    int blockSize = 0;
    int state = 0;
    bool passThrough = false;
    uint8_t directions = 0;
    uint8_t portBits = 0;
    uint8_t outsideDriven = 0;
    uint8_t outsideLevels = 0;
    std::deque<uint8_t> targetBytes;
    int strayAhead = -1;
    int strayTimes = 0;
    int strayAfter = 0;
    std::vector<uint8_t> strayBytes;
};
