// SPDX-License-Identifier: GPL-3.0-or-later
#include "simispsketch.h"

#include "simtarget.h"

#include <algorithm>
#include <string>

namespace {
constexpr uint8_t failed = 0x11;
constexpr uint8_t unknown = 0x12;
constexpr uint8_t nosync = 0x15;
// The Arduino's serial receive buffer: 64 bytes in a ring, one always free.
constexpr int uartKeeps = 63;
// write_eeprom() writes in chunks of this many bytes.
constexpr int eepromChunk = 32;
} // namespace

SimIspSketch::SimIspSketch(SimTarget &target, const Simulator::BoardTimes &times)
    : SimBoard(target, times, uartKeeps), buffer(256, 0)
{
}

void SimIspSketch::powerUp(Time t)
{
    clearUart();
    command.clear();
    hung = false;
    spiRunning = false;
    resetActiveHigh = false;
    pageSize = 0;
    eepromSize = 0;
    here = 0;
    readyAt = t;
    timerAt = Time::max();
    // Pin 10 is an input until programming starts: the chip runs.
    target.setReset(false);
}

void SimIspSketch::take(uint8_t byte, Time at)
{
    now = at;
    command.push_back(byte);
    step();
    readyAt = hung ? Time::max() : now;
}

void SimIspSketch::step()
{
    const size_t n = command.size();
    switch (command[0]) {
    case eop:
        put(nosync, now);
        finish();
        return;
    case '0':
        if (n == 2) {
            emptyReply(command[1]);
            finish();
        }
        return;
    case '1':
        if (n == 2) {
            if (command[1] == eop) {
                put(insync, now);
                for (char c : std::string("AVR ISP"))
                    put(static_cast<uint8_t>(c), now);
                put(ok, now);
            } else {
                put(nosync, now);
            }
            finish();
        }
        return;
    case 'A':
        if (n == 3) {
            const uint8_t which = command[1];
            byteReply(which == 0x80   ? 2
                      : which == 0x81 ? 1
                      : which == 0x82 ? 18
                      : which == 0x93 ? 'S'
                                      : 0,
                      command[2]);
            finish();
        }
        return;
    case 'B':
        if (n == 21) {
            // Page and EEPROM sizes are big-endian words; device codes from
            // 0xE0 up are AT89S chips with their reset active high.
            pageSize = command[13] << 8 | command[14];
            eepromSize = command[15] << 8 | command[16];
            resetActiveHigh = command[1] >= 0xE0;
        } else if (n == 22) {
            emptyReply(command[21]);
            finish();
        }
        return;
    case 'E':
        if (n == 7) {
            emptyReply(command[6]);
            finish();
        }
        return;
    case 'P':
        if (n == 1) {
            if (!spiRunning)
                startProgramming();
        } else {
            emptyReply(command[1]);
            finish();
        }
        return;
    case 'U':
        if (n == 3) {
            here = static_cast<uint16_t>(command[1] | command[2] << 8);
        } else if (n == 4) {
            emptyReply(command[3]);
            finish();
        }
        return;
    case 0x60:
        if (n == 4) {
            emptyReply(command[3]);
            finish();
        }
        return;
    case 0x61:
        if (n == 3) {
            emptyReply(command[2]);
            finish();
        }
        return;
    case 'd':
        programPage();
        return;
    case 't':
        if (n == 5) {
            readPage();
            finish();
        }
        return;
    case 'V':
        if (n == 5) {
            universalResult = spi(command[1], command[2], command[3], command[4]);
            if (hung)
                finish();
        } else if (n == 6) {
            byteReply(universalResult, command[5]);
            finish();
        }
        return;
    case 'Q':
        if (n == 1) {
            endProgramming();
        } else {
            emptyReply(command[1]);
            finish();
        }
        return;
    case 'u':
        if (n == 2) {
            readSignature();
            finish();
        }
        return;
    default:
        if (n == 2) {
            put(command[1] == eop ? unknown : nosync, now);
            finish();
        }
        return;
    }
}

void SimIspSketch::emptyReply(uint8_t end)
{
    if (end == eop) {
        put(insync, now);
        put(ok, now);
    } else {
        put(nosync, now);
    }
}

void SimIspSketch::byteReply(uint8_t value, uint8_t end)
{
    if (end == eop) {
        put(insync, now);
        put(value, now);
        put(ok, now);
    } else {
        put(nosync, now);
    }
}

void SimIspSketch::finish()
{
    sendReply();
    command.clear();
}

void SimIspSketch::startProgramming()
{
    // The data sheets' serial programming algorithm: reset held, SCK low,
    // a positive pulse on reset, then Programming Enable.
    resetTarget(true);
    spiRunning = true;
    resetTarget(false);
    resetTarget(true);
    now += times.programEnableDelay;
    spi(0xAC, 0x53, 0x00, 0x00);
}

void SimIspSketch::endProgramming()
{
    // SPI.end(); pin 10 back to an input, so the chip's own pull-up releases it.
    spiRunning = false;
    target.setReset(false);
}

void SimIspSketch::resetTarget(bool reset)
{
    target.setReset(reset != resetActiveHigh);
}

uint8_t SimIspSketch::spi(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // SPI.transfer() waits for a transfer that a disabled SPI never starts.
    if (!spiRunning) {
        hung = true;
        return 0;
    }
    const SimTarget::Instruction in = {a, b, c, d};
    const SimTarget::Instruction out = target.exchange(in);
    spiOut(in);
    now += times.spiInstruction;
    return out[3];
}

void SimIspSketch::programPage()
{
    const size_t n = command.size();
    if (n < 4)
        return;
    const int length = command[1] << 8 | command[2];
    const uint8_t memtype = command[3];
    if (memtype == 'F') {
        if (static_cast<int>(n) < 4 + length + 1)
            return;
        if (static_cast<int>(buffer.size()) < length + 1)
            buffer.resize(length + 1);
        std::copy_n(command.begin() + 4, length, buffer.begin());
        if (command.back() == eop) {
            put(insync, now);
            writeFlashPages(length);
            if (!hung)
                put(ok, now);
        } else {
            put(nosync, now);
        }
        finish();
        return;
    }
    if (memtype == 'E') {
        // A length over the Set Device EEPROM size is refused before any byte
        // is read: the first of them is then taken for the 0x20.
        const bool fits = length <= eepromSize;
        const int count = fits ? length : 0;
        const int got = static_cast<int>(n) - 4;
        if (got >= 1 && got <= count) {
            if (got % eepromChunk == 0 || got == count)
                writeEepromChunk((got - 1) / eepromChunk * eepromChunk, got);
            if (hung)
                finish();
            return;
        }
        if (got == count + 1) {
            if (command.back() == eop) {
                put(insync, now);
                put(fits ? ok : failed, now);
            } else {
                put(nosync, now);
            }
            finish();
        }
        return;
    }
    put(failed, now);
    finish();
}

void SimIspSketch::writeFlashPages(int length)
{
    int x = 0;
    unsigned page = currentPage();
    while (x < length) {
        if (page != currentPage()) {
            commit(page);
            page = currentPage();
        }
        spi(0x40, here >> 8, here & 0xFF, buffer[x++]);
        spi(0x48, here >> 8, here & 0xFF, buffer[x++]);
        ++here;
        if (hung)
            return;
    }
    commit(page);
}

void SimIspSketch::commit(unsigned page)
{
    spi(0x4C, (page >> 8) & 0xFF, page & 0xFF, 0);
    now += times.commitDelay;
}

unsigned SimIspSketch::currentPage() const
{
    // Page sizes the sketch knows; with any other each word is a page of its own.
    switch (pageSize) {
    case 32:
        return here & 0xFFF0;
    case 64:
        return here & 0xFFE0;
    case 128:
        return here & 0xFFC0;
    case 256:
        return here & 0xFF80;
    default:
        return here;
    }
}

void SimIspSketch::writeEepromChunk(int from, int to)
{
    const unsigned start = 2u * here;
    for (int i = from; i < to && !hung; ++i) {
        const unsigned address = (start + i) & 0xFFFF;
        spi(0xC0, address >> 8, address & 0xFF, command[4 + i]);
        now += times.eepromByteDelay;
    }
}

void SimIspSketch::readPage()
{
    if (command[4] != eop) {
        put(nosync, now);
        return;
    }
    put(insync, now);
    const int length = command[1] << 8 | command[2];
    const uint8_t memtype = command[3];
    if (memtype == 'F') {
        // Two bytes a word: an odd length brings one byte more.
        for (int x = 0; x < length; x += 2) {
            const uint8_t low = spi(0x20, here >> 8, here & 0xFF, 0);
            const uint8_t high = spi(0x28, here >> 8, here & 0xFF, 0);
            if (hung)
                return;
            put(low, now);
            put(high, now);
            ++here;
        }
    } else if (memtype == 'E') {
        const unsigned start = 2u * here;
        for (int x = 0; x < length; ++x) {
            const unsigned address = (start + x) & 0xFFFF;
            const uint8_t value = spi(0xA0, address >> 8, address & 0xFF, 0xFF);
            if (hung)
                return;
            put(value, now);
        }
    }
    put(memtype == 'F' || memtype == 'E' ? ok : failed, now);
}

void SimIspSketch::readSignature()
{
    if (command[1] != eop) {
        put(nosync, now);
        return;
    }
    put(insync, now);
    for (uint8_t i = 0; i < 3; ++i) {
        const uint8_t value = spi(0x30, 0x00, i, 0x00);
        if (hung)
            return;
        put(value, now);
    }
    put(ok, now);
}
