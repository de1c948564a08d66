// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simchip.h"

#include <array>
#include <cstdint>
#include <vector>

// The AVR chip: memories, fuses, reset line and its serial programming
// interface. An instruction is four bytes shifted in while four bytes are
// shifted out; the interface listens only while reset is held (by the bridge,
// or by the wiring of the SPI method) and the reset pin is not disabled.
// Not thread-safe: the simulator's lock guards it.
class SimTarget
{
public:
    using Instruction = std::array<uint8_t, 4>;

    explicit SimTarget(const SimChip &chip);

    const SimChip &chip() const { return model; }

    // Blank memories, factory fuses, reset held, out of programming mode.
    void powerUp();

    const std::vector<uint8_t> &flash() const { return flashBytes; }
    const std::vector<uint8_t> &eeprom() const { return eepromBytes; }
    void setFlash(const std::vector<uint8_t> &bytes);
    // The memories as a chip's own NVM controller changes them (UPDI).
    std::vector<uint8_t> &flashMemory() { return flashBytes; }
    std::vector<uint8_t> &eepromMemory() { return eepromBytes; }
    void setEeprom(const std::vector<uint8_t> &bytes);
    std::array<uint8_t, 3> fuses() const { return fuseBytes; }
    // As a parallel programmer writes them: the chip starts afresh with them.
    void setFuses(const std::array<uint8_t, 3> &fuses);
    // The next write of the page holding this flash byte address stores value there.
    void corruptFlashWrite(int address, uint8_t value);
    // The chip's own program writing its memories, as a boot loader does: SPM
    // erases the flash page holding the byte address and writes a whole page
    // into it; an EEPROM byte is erased and written.
    void selfProgramFlashPage(int byteAddress, const std::vector<uint8_t> &page);
    void writeEepromByte(int address, uint8_t value);
    // SPM's two steps apart: erasing the page that holds the byte address,
    // and writing a page over what it holds (a bit once 0 stays 0).
    void eraseFlashPage(int byteAddress);
    void writeFlashPageOver(int byteAddress, const std::vector<uint8_t> &page);
    uint8_t lockBits() const { return lockByte; }

    // The reset line as the bridge drives it. Releasing it ends programming
    // mode. Returns true when the program starts running because of the call.
    bool setReset(bool held);
    bool running() const { return present && (!resetHeld || resetDisabled); }
    // Out of its socket (or unpowered): it carries out nothing and MISO,
    // pulled up, reads 1. powerUp puts it back.
    void setPresent(bool inSocket) { present = inSocket; }
    bool isPresent() const { return present; }
    bool ispLocked() const { return resetDisabled; }

    // One whole instruction through the bridge: the bytes shifted out, and the
    // instruction carried out.
    Instruction exchange(const Instruction &in);

    // The SPI wiring: MOSI sampled on the rising clock edge, the next output bit
    // presented after the falling edge. Returns true on the rising edge that
    // completes an instruction (then carried out), and gives it in done.
    bool spiRise(bool mosi, Instruction *done);
    void spiFall();
    bool miso() const { return !present || misoLevel; }
    // A new line starts with the shift register at a byte boundary.
    void spiResync();

private:
    bool listening(bool spiWiring) const;
    // Byte k shifted out, given the bytes shifted in so far.
    uint8_t outputByte(int k, const Instruction &in, bool spiWiring) const;
    bool isRead(const Instruction &in) const;
    uint8_t readValue(const Instruction &in) const;
    void execute(const Instruction &in, bool spiWiring);
    void writeFuse(int index, uint8_t value);
    void chipErase();
    void writeFlashPage(int wordAddress);
    void applyCorruption(int pageStart);
    void writeEepromPage(int byteAddress);
    // Whether the fuse bit (group * 8 + bit) is programmed; -1 is no bit.
    bool fuseProgrammed(int bit) const
    {
        return bit >= 0 && !(fuseBytes[size_t(bit / 8)] & (1u << (bit % 8)));
    }
    uint8_t calibrationByte(int index) const;
    // The flash word an instruction's 16-bit address names: on chips over
    // 128 KiB the extended address byte gives the bits above. Without it the
    // address wraps to the first 64 K words, as on the real part.
    int flashWord(int address) const;

    SimChip model;
    std::vector<uint8_t> flashBytes;
    std::vector<uint8_t> eepromBytes;
    std::array<uint8_t, 3> fuseBytes{};
    uint8_t lockByte = 0xFF;
    // Load Extended Address Byte (4D 00 ext 00): kept until power-up.
    uint8_t extendedAddress = 0;
    std::vector<uint8_t> flashBuffer;
    std::vector<uint8_t> eepromBuffer;
    std::vector<bool> eepromLoaded;
    int corruptAddress = -1;
    uint8_t corruptValue = 0;
    bool resetHeld = true;
    bool programming = false;
    bool resetDisabled = false;
    bool present = true;

    Instruction spiIn{};
    int spiBit = 0;
    uint8_t spiResult = 0;
    bool misoLevel = false;
};
