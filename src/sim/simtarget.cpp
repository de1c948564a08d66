// SPDX-License-Identifier: GPL-3.0-or-later
#include "simtarget.h"

#include <algorithm>

SimTarget::SimTarget(const SimChip &chip) : model(chip)
{
    powerUp();
}

void SimTarget::powerUp()
{
    flashBytes.assign(model.flashSize, 0xFF);
    eepromBytes.assign(model.eepromSize, 0xFF);
    fuseBytes = model.defaultFuses;
    lockByte = model.defaultLock;
    extendedAddress = 0;
    flashBuffer.assign(model.flashPageSize, 0xFF);
    eepromBuffer.assign(model.eepromPageSize, 0xFF);
    eepromLoaded.assign(model.eepromPageSize, false);
    corruptAddress = -1;
    resetHeld = true;
    programming = false;
    resetDisabled = false;
    present = true;
    spiResync();
}

void SimTarget::setFlash(const std::vector<uint8_t> &bytes)
{
    flashBytes.assign(model.flashSize, 0xFF);
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), flashBytes.size()), flashBytes.begin());
}

void SimTarget::setEeprom(const std::vector<uint8_t> &bytes)
{
    eepromBytes.assign(model.eepromSize, 0xFF);
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), eepromBytes.size()), eepromBytes.begin());
}

void SimTarget::setFuses(const std::array<uint8_t, 3> &fuses)
{
    for (size_t g = 0; g < 3; ++g)
        fuseBytes[g] = model.hasFuseGroup[g] ? uint8_t(fuses[g] | model.unusedFuseBits[g]) : 0xFF;
    programming = false;
    resetDisabled = fuseProgrammed(model.rstdisbl);
}

void SimTarget::corruptFlashWrite(int address, uint8_t value)
{
    corruptAddress = address;
    corruptValue = value;
}

bool SimTarget::setReset(bool held)
{
    const bool wasRunning = running();
    if (!held && resetHeld && programming) {
        // Fuses take effect when programming mode ends; a disabled reset pin
        // shuts serial programming out for good.
        programming = false;
        resetDisabled = fuseProgrammed(model.rstdisbl);
    }
    resetHeld = held;
    return !wasRunning && running();
}

SimTarget::Instruction SimTarget::exchange(const Instruction &in)
{
    const Instruction out = {outputByte(0, in, false), outputByte(1, in, false), outputByte(2, in, false),
                             outputByte(3, in, false)};
    execute(in, false);
    return out;
}

bool SimTarget::spiRise(bool mosi, Instruction *done)
{
    uint8_t &byte = spiIn[spiBit / 8];
    byte = static_cast<uint8_t>((byte << 1) | (mosi ? 1 : 0));
    if (++spiBit < 32)
        return false;
    *done = spiIn;
    execute(spiIn, true);
    spiIn = {};
    spiBit = 0;
    return true;
}

void SimTarget::spiFall()
{
    // The read result is fixed once the address bytes are in, as on the chip.
    if (spiBit == 24)
        spiResult = outputByte(3, spiIn, true);
    const uint8_t byte = spiBit >= 24 ? spiResult : outputByte(spiBit / 8, spiIn, true);
    misoLevel = (byte >> (7 - spiBit % 8)) & 1;
}

void SimTarget::spiResync()
{
    spiIn = {};
    spiBit = 0;
    spiResult = 0;
    misoLevel = false;
}

bool SimTarget::listening(bool spiWiring) const
{
    return present && (spiWiring || resetHeld) && !resetDisabled;
}

uint8_t SimTarget::outputByte(int k, const Instruction &in, bool spiWiring) const
{
    if (!present)
        return 0xFF;
    if (!listening(spiWiring))
        return 0;
    // The output is the shift register: each byte comes back one byte later,
    // and a read replaces the last echo with its result.
    switch (k) {
    case 1:
        return in[0];
    case 2:
        return in[1];
    case 3:
        return programming && isRead(in) ? readValue(in) : in[2];
    default:
        return 0;
    }
}

bool SimTarget::isRead(const Instruction &in) const
{
    switch (in[0]) {
    case 0x20:
    case 0x28:
    case 0xA0:
    case 0x30:
    case 0x38:
    case 0x50:
    case 0x58:
        return true;
    default:
        return false;
    }
}

uint8_t SimTarget::readValue(const Instruction &in) const
{
    const int address = in[1] << 8 | in[2];
    switch (in[0]) {
    case 0x20:
    case 0x28:
        return flashBytes[flashWord(address) * 2 + (in[0] == 0x28 ? 1 : 0)];
    case 0xA0:
        return eepromBytes[address % model.eepromSize];
    case 0x30:
        return (in[2] & 3) < 3 ? model.signature[in[2] & 3] : 0xFF;
    case 0x38:
        return (in[2] & 3) < model.calibrationBytes ? calibrationByte(in[2] & 3) : 0xFF;
    case 0x50:
        return in[1] == 0x00 ? fuseBytes[0] : in[1] == 0x08 ? fuseBytes[2] : 0xFF;
    case 0x58:
        return in[1] == 0x08 ? fuseBytes[1] : in[1] == 0x00 ? lockByte : 0xFF;
    default:
        return 0xFF;
    }
}

void SimTarget::execute(const Instruction &in, bool spiWiring)
{
    if (!listening(spiWiring))
        return;
    if (in[0] == 0xAC && in[1] == 0x53) {
        programming = true;
        return;
    }
    if (!programming)
        return;
    const int address = in[1] << 8 | in[2];
    switch (in[0]) {
    case 0xAC:
        if (in[1] == 0x80)
            chipErase();
        else if (in[1] == 0xE0)
            lockByte &= uint8_t(in[3] | model.unusedLockBits);
        else if (in[1] == 0xA0)
            writeFuse(0, in[3]);
        else if (in[1] == 0xA8)
            writeFuse(1, in[3]);
        else if (in[1] == 0xA4)
            writeFuse(2, in[3]);
        break;
    case 0x40:
    case 0x48:
        flashBuffer[(address % (model.flashPageSize / 2)) * 2 + (in[0] == 0x48 ? 1 : 0)] = in[3];
        break;
    case 0x4C:
        writeFlashPage(flashWord(address));
        break;
    case 0x4D:
        // Only chips whose flash needs it have the instruction.
        if (model.flashSize > 2 * 0x10000)
            extendedAddress = in[2];
        break;
    case 0xC0:
        writeEepromByte(address, in[3]);
        break;
    case 0xC1:
        // A chip without EEPROM pages over serial programming ignores them.
        if (model.eepromByteMode)
            break;
        eepromBuffer[address % model.eepromPageSize] = in[3];
        eepromLoaded[address % model.eepromPageSize] = true;
        break;
    case 0xC2:
        if (!model.eepromByteMode)
            writeEepromPage(address);
        break;
    default:
        break;
    }
}

void SimTarget::writeFuse(int index, uint8_t value)
{
    if (!model.hasFuseGroup[size_t(index)])
        return;
    if (model.spien >= 0 && model.spien / 8 == index) {
        // SPIEN cannot be changed over serial programming.
        const uint8_t spien = static_cast<uint8_t>(1u << (model.spien % 8));
        value = static_cast<uint8_t>((value & ~spien) | (fuseBytes[size_t(index)] & spien));
    }
    fuseBytes[size_t(index)] = uint8_t(value | model.unusedFuseBits[size_t(index)]);
}

int SimTarget::flashWord(int address) const
{
    return (extendedAddress << 16 | address) % (model.flashSize / 2);
}

uint8_t SimTarget::calibrationByte(int index) const
{
    // A factory value of the chip's own, different for each byte.
    return uint8_t(0x80 + model.signature[2] % 0x30 + 7 * index);
}

void SimTarget::chipErase()
{
    std::fill(flashBytes.begin(), flashBytes.end(), 0xFF);
    lockByte = uint8_t(0xFF);
    if (!fuseProgrammed(model.eesave))
        std::fill(eepromBytes.begin(), eepromBytes.end(), 0xFF);
}

void SimTarget::writeFlashPage(int wordAddress)
{
    const int page = model.flashPageSize;
    const int start = (wordAddress * 2 % model.flashSize) / page * page;
    // Programming only clears bits: a page that was not erased keeps its zeros.
    for (int i = 0; i < page; ++i)
        flashBytes[start + i] &= flashBuffer[i];
    applyCorruption(start);
    std::fill(flashBuffer.begin(), flashBuffer.end(), 0xFF);
}

void SimTarget::selfProgramFlashPage(int byteAddress, const std::vector<uint8_t> &page)
{
    const int size = model.flashPageSize;
    const int start = (byteAddress % model.flashSize) / size * size;
    std::fill_n(flashBytes.begin() + start, size, 0xFF);
    std::copy_n(page.begin(), std::min<size_t>(page.size(), size_t(size)), flashBytes.begin() + start);
    applyCorruption(start);
}

void SimTarget::eraseFlashPage(int byteAddress)
{
    const int size = model.flashPageSize;
    std::fill_n(flashBytes.begin() + (byteAddress % model.flashSize) / size * size, size, 0xFF);
}

void SimTarget::writeFlashPageOver(int byteAddress, const std::vector<uint8_t> &page)
{
    const int size = model.flashPageSize;
    const int start = (byteAddress % model.flashSize) / size * size;
    for (int i = 0; i < size && i < static_cast<int>(page.size()); ++i)
        flashBytes[size_t(start + i)] &= page[size_t(i)];
    applyCorruption(start);
}

void SimTarget::writeEepromByte(int address, uint8_t value)
{
    eepromBytes[address % model.eepromSize] = value;
}

void SimTarget::applyCorruption(int pageStart)
{
    if (corruptAddress >= pageStart && corruptAddress < pageStart + model.flashPageSize) {
        flashBytes[corruptAddress] = corruptValue;
        corruptAddress = -1;
    }
}

void SimTarget::writeEepromPage(int byteAddress)
{
    const int page = model.eepromPageSize;
    const int start = (byteAddress % model.eepromSize) / page * page;
    for (int i = 0; i < page; ++i) {
        if (eepromLoaded[i])
            eepromBytes[start + i] = eepromBuffer[i];
    }
    std::fill(eepromLoaded.begin(), eepromLoaded.end(), false);
}
