// SPDX-License-Identifier: GPL-3.0-or-later
#include "simbridge.h"

#include "simtarget.h"

#include <algorithm>

SimBridge::SimBridge(SimTarget &target) : target(target) {}

void SimBridge::powerUp()
{
    dropPartialInput();
    strayAhead = -1;
    strayTimes = 0;
    strayBytes.clear();
    blockSize = 0;
    state = 0;
    passThrough = false;
    directions = 0;
    portBits = 0;
    outsideDriven = 0;
    outsideLevels = 0;
    targetBytes.clear();
}

void SimBridge::dropPartialInput()
{
    pendingFill = 0;
    pageLoad = PageLoad::None;
    pageBytes.clear();
}

void SimBridge::receive(const uint8_t *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (pageLoad != PageLoad::None) {
            pageBytes.push_back(bytes[i]);
            if (static_cast<int>(pageBytes.size()) == blockSize)
                loadPage();
            continue;
        }
        pendingFrame[pendingFill++] = bytes[i];
        if (pendingFill == 4) {
            pendingFill = 0;
            frame(pendingFrame);
        }
    }
}

void SimBridge::targetOutput(const uint8_t *bytes, int count)
{
    targetBytes.insert(targetBytes.end(), bytes, bytes + count);
    passTargetOutput();
}

void SimBridge::setPinInput(int k, bool high)
{
    if (k < 0 || k > 3)
        return;
    const uint8_t bit = static_cast<uint8_t>(1u << k);
    outsideDriven |= bit;
    outsideLevels = static_cast<uint8_t>(high ? outsideLevels | bit : outsideLevels & ~bit);
}

void SimBridge::frame(const uint8_t *f)
{
    if (f[0] != 0xFF) {
        const SimTarget::Instruction out = target.exchange({f[0], f[1], f[2], f[3]});
        replyOut(out.data(), 4);
        return;
    }
    command(f);
}

void SimBridge::command(const uint8_t *f)
{
    const uint8_t code = f[1];
    const int value = f[2] << 8 | f[3];
    switch (code) {
    case 0xFF: // filler and idle frames carry nothing
        return;
    case 0x06:
        reply(code, 0);
        setTargetState(f[2]);
        return;
    case 0x0A:
        portBits = f[2] & 0x0F;
        break;
    case 0x0C:
        directions = f[2] & 0x0F;
        break;
    case 0x0E:
        reply(code, pinLevels());
        return;
    case 0x14:
        reply(code, version);
        return;
    case 0xCE:
        blockSize = value;
        break;
    case 0xC0:
    case 0xC2:
        reply(code, 0);
        if (blockSize > 0) {
            pageLoad = code == 0xC0 ? PageLoad::Flash : PageLoad::Eeprom;
            pageBytes.clear();
        }
        return;
    case 0xC1:
    case 0xC3:
        reply(code, 0);
        readBlock(code == 0xC1, value);
        return;
    case 0xF1:
        reply(code, 0);
        // The target program echoes every byte it receives.
        if (passThrough && target.running())
            targetOutput(&f[2], 1);
        return;
    default:
        break;
    }
    reply(code, 0);
}

void SimBridge::setTargetState(int s)
{
    bool started = false;
    switch (s) {
    case 0:
        passThrough = false;
        break;
    case 1:
        started = target.setReset(false);
        passThrough = true;
        break;
    case 2:
        // What the program said before its reset is not kept for the next run.
        target.setReset(true);
        targetBytes.clear();
        break;
    case 3:
        started = target.setReset(false);
        break;
    default:
        return;
    }
    state = s;
    if (started) {
        const std::string greeting = "Hello from " + target.chip().name + "\r\n";
        targetBytes.insert(targetBytes.end(), greeting.begin(), greeting.end());
    }
    passTargetOutput();
}

void SimBridge::loadPage()
{
    // The bridge fills the target's page buffer with Load Page instructions.
    const bool flash = pageLoad == PageLoad::Flash;
    for (int i = 0; i < static_cast<int>(pageBytes.size()); ++i) {
        const int index = flash ? i / 2 : i;
        const uint8_t op = flash ? (i % 2 ? 0x48 : 0x40) : 0xC1;
        target.exchange({op, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index), pageBytes[i]});
    }
    pageLoad = PageLoad::None;
    pageBytes.clear();
}

void SimBridge::readBlock(bool flash, int address)
{
    std::vector<uint8_t> block(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        const int at = flash ? address + i / 2 : address + i;
        const uint8_t op = flash ? (i % 2 ? 0x28 : 0x20) : 0xA0;
        block[i] = target.exchange({op, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), 0})[3];
    }
    if (blockSize <= 0)
        return;
    const bool stray = strayAhead == 0 && strayTimes > 0;
    if (strayAhead > 0)
        --strayAhead;
    if (!stray) {
        dataOut(block.data(), blockSize);
        return;
    }
    const int first = std::min(std::max(strayAfter, 0), blockSize);
    dataOut(block.data(), first);
    dataOut(strayBytes.data(), static_cast<int>(strayBytes.size()));
    dataOut(block.data() + first, blockSize - first);
    if (--strayTimes == 0)
        strayAhead = -1;
}

void SimBridge::strayInBlockReads(int ahead, int times, int after, const std::vector<uint8_t> &bytes)
{
    strayAhead = ahead;
    strayTimes = times;
    strayAfter = after;
    strayBytes = bytes;
}

uint8_t SimBridge::pinLevels() const
{
    // Outputs show their driven level; an input shows what drives it from
    // outside, else its pull-up (high) or nothing (low).
    const uint8_t fromOutside = static_cast<uint8_t>(~directions & outsideDriven);
    return static_cast<uint8_t>(((portBits & ~fromOutside) | (outsideLevels & fromOutside)) & 0x0F);
}

void SimBridge::reply(uint8_t code, uint8_t value)
{
    const uint8_t frame[4] = {0xFF, code, value, 0x00};
    replyOut(frame, 4);
}

void SimBridge::passTargetOutput()
{
    if (!passThrough)
        return;
    while (!targetBytes.empty()) {
        const uint8_t frame[4] = {0xFF, 0xF2, targetBytes.front(), 0x00};
        targetBytes.pop_front();
        dataOut(frame, 4);
    }
}
