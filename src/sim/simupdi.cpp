// SPDX-License-Identifier: GPL-3.0-or-later
#include "simupdi.h"

#include "simtarget.h"

#include <algorithm>
#include <cstring>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr uint8_t synch = 0x55;
constexpr uint8_t ackByte = 0x40;

// Control and status registers.
constexpr int csStatusA = 0x00;
constexpr int csStatusB = 0x01;
constexpr int csCtrlA = 0x02;
constexpr int csCtrlB = 0x03;
constexpr int asiKeyStatus = 0x07;
constexpr int asiResetReq = 0x08;
constexpr int asiCtrlA = 0x09;
constexpr int asiSysStatus = 0x0B;

constexpr uint8_t ctrlaRsd = 0x08;
constexpr uint8_t ctrlbUpdiDis = 0x04;
constexpr uint8_t keyChipErase = 0x08;
constexpr uint8_t keyNvmProg = 0x10;
constexpr uint8_t keyUrowWrite = 0x20;
constexpr uint8_t sysLockStatus = 0x01;
constexpr uint8_t sysNvmProg = 0x08;
constexpr uint8_t sysRstSys = 0x20;
constexpr uint8_t resetSignature = 0x59;
// STATUSB's error signatures.
constexpr uint8_t pesigParity = 0x01;
constexpr uint8_t pesigClock = 0x04;

constexpr int nvmctrlBase = 0x1000;
constexpr uint8_t fbusy = 0x01;
constexpr uint8_t eebusy = 0x02;

// The data sheets' programming times. tinyAVR 0/1/2 and megaAVR 0: page
// write 2 ms, page erase 2 ms, erase-write 4 ms, EEPROM erase 4 ms. AVR Dx:
// a flash word 70 us, a page erase 10 ms, an EEPROM byte 11 ms. AVR Ex:
// page write 2 ms, erase 2 ms, erase-write 4 ms. The chip erase the key
// starts: tens of milliseconds on every family.
constexpr microseconds pageWriteTime{2000};
constexpr microseconds pageEraseTime{2000};
constexpr microseconds pageEraseWriteTime{4000};
constexpr microseconds dxWordTime{70};
constexpr microseconds dxPageEraseTime{10000};
constexpr microseconds dxEepromByteTime{11000};
constexpr microseconds keyEraseTime{40000};

// The unlocked lock: LOCKBIT 0xC5 (version 0), the key 0x5CC5C55C (Dx, Ex).
const std::vector<uint8_t> unlockedV0{0xC5};
const std::vector<uint8_t> unlockedKey{0x5C, 0xC5, 0xC5, 0x5C};

} // namespace

SimUpdi::SimUpdi(SimTarget &target, const Simulator::BoardTimes &times)
    // The UPDI's receiver holds the byte it has and the one coming in.
    : SimBoard(target, times, 2)
{
    factoryReset();
}

void SimUpdi::factoryReset()
{
    const SimChip &chip = target.chip();
    config = chip.defaultConfig;
    lockBytes = chip.nvmVersion == 0 ? unlockedV0 : unlockedKey;
    userRow.assign(chip.nvmVersion == 3 ? 64 : 32, 0xFF);
    sigrow.assign(0x40, 0xFF);
    std::copy(chip.signature.begin(), chip.signature.end(), sigrow.begin());
    // A serial number of the chip's own.
    const int serialAt = chip.nvmVersion == 0 ? 3 : 0x10;
    const int serialBytes = chip.nvmVersion == 0 ? 10 : 16;
    for (int i = 0; i < serialBytes; ++i)
        sigrow[size_t(serialAt + i)] = uint8_t(0x31 + 7 * i + chip.signature[2]);
    lockActive = false;
}

void SimUpdi::powerUp(Time t)
{
    // The UPDI pin's first edge enables the UPDI.
    phase = Phase::Idle;
    ctrla = 0;
    ctrlb = 0;
    asiCtrla = 3;
    keyStatus = 0;
    resetHeld = false;
    nvmProg = false;
    pesig = 0;
    repeatPending = false;
    nvmCtrla = 0;
    nvmRegs.fill(0);
    pageBuffer.clear();
    pageAddress = -1;
    busyUntil = t;
    eraseUntil = t;
    readyAt = t;
    clearUart();
    lockActive = locked();
}

void SimUpdi::setConfigBytes(const std::vector<uint8_t> &bytes)
{
    config = bytes;
    config.resize(target.chip().defaultConfig.size(), 0xFF);
}

bool SimUpdi::locked() const
{
    return lockBytes != (target.chip().nvmVersion == 0 ? unlockedV0 : unlockedKey);
}

void SimUpdi::setLocked(bool lockIt)
{
    if (lockIt)
        std::fill(lockBytes.begin(), lockBytes.end(), uint8_t(0x00));
    else
        lockBytes = target.chip().nvmVersion == 0 ? unlockedV0 : unlockedKey;
    lockActive = lockIt;
}

int SimUpdi::maxBaud() const
{
    // UPDICLKSEL: 0 32 MHz (reserved before the Dx family), 1 16 MHz,
    // 2 8 MHz, 3 4 MHz. The data sheets recommend at most f_UPDI / 17.8
    // (225 kbps at 4 MHz); the chip loses the rate at 16 clocks a bit.
    static const int megahertz[] = {32, 16, 8, 4};
    int clock = megahertz[asiCtrla & 3];
    if (clock == 32 && target.chip().nvmVersion == 0)
        clock = 4;
    return clock * 1000000 / 16;
}

void SimUpdi::lineBreak(Time at)
{
    if (!target.isPresent())
        return;
    // A BREAK enables a disabled UPDI and ends whatever it was doing.
    phase = Phase::Idle;
    repeatPending = false;
    operands.clear();
    clearUart();
    readyAt = std::max(at, readyAt);
}

void SimUpdi::take(uint8_t byte, Time at)
{
    if (!target.isPresent() || phase == Phase::Disabled || phase == Phase::Error)
        return;
    if (!framingMatches || (lineBaud > 0 && lineBaud > maxBaud())) {
        // A frame it cannot take: it waits for a BREAK.
        pesig = framingMatches ? pesigClock : pesigParity;
        phase = Phase::Error;
        return;
    }
    switch (phase) {
    case Phase::Idle:
        if (byte == synch)
            phase = Phase::Opcode;
        break;
    case Phase::Opcode:
        startInstruction(byte, at);
        break;
    case Phase::Operands:
        operands.push_back(byte);
        if (int(operands.size()) == operandCount)
            operandsDone(at);
        break;
    case Phase::Data:
        operands.push_back(byte);
        if (int(operands.size()) == dataCount)
            dataDone(at);
        break;
    case Phase::Disabled:
    case Phase::Error:
        break;
    }
}

void SimUpdi::startInstruction(uint8_t op, Time at)
{
    opcode = op;
    operands.clear();
    const int kind = op >> 5;
    const bool repeats = kind == 1 || kind == 3;
    repeatLeft = repeats && repeatPending ? repeatValue : 0;
    if (kind != 5)
        repeatPending = false;
    const int size = (op & 3) + 1;
    const int pointerMode = (op >> 2) & 3;
    phase = Phase::Idle;
    switch (kind) {
    case 0: // LDS
    case 2: // STS
        operandCount = ((op >> 2) & 3) + 1;
        phase = Phase::Operands;
        break;
    case 1: { // LD
        if (lockActive)
            break;
        std::vector<uint8_t> out;
        if (pointerMode == 2) {
            for (int i = 0; i < size; ++i)
                out.push_back(uint8_t(pointer >> (8 * i)));
        } else {
            for (int element = 0; element <= repeatLeft; ++element) {
                for (int i = 0; i < size; ++i)
                    out.push_back(readByte(pointer + i, at));
                if (pointerMode == 1)
                    pointer += size;
            }
        }
        answer(out, at);
        break;
    }
    case 3: // ST
        if (pointerMode == 2) {
            operandCount = size;
            phase = Phase::Operands;
        } else {
            dataCount = size;
            phase = Phase::Data;
        }
        break;
    case 4: // LDCS
        answer({readCs(op & 0x0F, at)}, at);
        break;
    case 5: // REPEAT
    case 6: // STCS
        operandCount = kind == 5 ? size : 1;
        phase = Phase::Operands;
        break;
    case 7: // KEY, or the System Information Block
        if (op & 0x04) {
            answer(sib(8 << (op & 3)), at);
        } else {
            operandCount = 8 << (op & 3);
            phase = Phase::Operands;
        }
        break;
    }
}

void SimUpdi::operandsDone(Time at)
{
    int value = 0;
    for (size_t i = 0; i < operands.size() && i < 4; ++i)
        value |= operands[i] << (8 * i);
    const int kind = opcode >> 5;
    phase = Phase::Idle;
    switch (kind) {
    case 0: { // LDS
        if (lockActive)
            break;
        std::vector<uint8_t> out;
        for (int i = 0; i <= (opcode & 3); ++i)
            out.push_back(readByte(value + i, at));
        answer(out, at);
        break;
    }
    case 2: // STS: the address taken, the data follows
        if (lockActive)
            break;
        stsAddress = value;
        ack(at);
        operands.clear();
        dataCount = (opcode & 3) + 1;
        phase = Phase::Data;
        break;
    case 3: // ST ptr
        if (lockActive)
            break;
        pointer = value;
        ack(at);
        break;
    case 5: // REPEAT
        repeatValue = value;
        repeatPending = true;
        break;
    case 6: // STCS
        writeCs(opcode & 0x0F, operands[0], at);
        break;
    case 7: { // KEY: its bytes come least significant first
        std::string key(operands.rbegin(), operands.rend());
        if (key == "NVMProg ")
            keyStatus |= keyNvmProg;
        else if (key == "NVMErase")
            keyStatus |= keyChipErase;
        else if (key == "NVMUs&te")
            keyStatus |= keyUrowWrite;
        break;
    }
    default:
        break;
    }
}

void SimUpdi::dataDone(Time at)
{
    const int kind = opcode >> 5;
    const int size = (opcode & 3) + 1;
    phase = Phase::Idle;
    if (kind == 2) { // STS
        for (int i = 0; i < size; ++i)
            writeByte(stsAddress + i, operands[size_t(i)], at);
        ack(std::max(at, readyAt));
        return;
    }
    // ST *(ptr) or *(ptr++), perhaps repeated.
    if (!lockActive) {
        for (int i = 0; i < size; ++i)
            writeByte(pointer + i, operands[size_t(i)], at);
        if (((opcode >> 2) & 3) == 1)
            pointer += size;
        ack(std::max(at, readyAt));
    }
    if (repeatLeft > 0) {
        --repeatLeft;
        operands.clear();
        phase = Phase::Data;
    }
}

SimUpdi::Time SimUpdi::guardEnd(Time at) const
{
    if (lineBaud <= 0)
        return at;
    // GTVAL: 128 idle bits at 0, halving with each step down to 2.
    const int bits = 128 >> std::min(ctrla & 7, 6);
    return at + microseconds(1000000LL * bits / lineBaud);
}

void SimUpdi::answer(const std::vector<uint8_t> &bytes, Time at)
{
    const Time from = guardEnd(at);
    for (uint8_t b : bytes)
        put(b, from);
    sendReply();
}

void SimUpdi::ack(Time at)
{
    if (!(ctrla & ctrlaRsd))
        answer({ackByte}, at);
}

// ---------------------------------------------------------------------------
// Control and status

uint8_t SimUpdi::readCs(int index, Time at)
{
    const int version = target.chip().nvmVersion;
    switch (index) {
    case csStatusA:
        return uint8_t((version == 0 ? 1 : 3) << 4);
    case csStatusB: {
        const uint8_t value = pesig;
        pesig = 0;
        return value;
    }
    case csCtrlA:
        return ctrla;
    case csCtrlB:
        return ctrlb;
    case asiKeyStatus:
        return keyStatus;
    case asiCtrlA:
        return asiCtrla;
    case asiSysStatus: {
        const bool erasing = at < eraseUntil;
        uint8_t value = 0;
        if (lockActive)
            value |= sysLockStatus;
        if (nvmProg && !erasing)
            value |= sysNvmProg;
        if (resetHeld)
            value |= sysRstSys;
        return value;
    }
    default:
        return 0;
    }
}

void SimUpdi::writeCs(int index, uint8_t value, Time at)
{
    switch (index) {
    case csCtrlA:
        ctrla = value;
        break;
    case csCtrlB:
        ctrlb = value;
        if (value & ctrlbUpdiDis) {
            // The UPDI lets go of the chip and sleeps until a BREAK.
            nvmProg = false;
            keyStatus = 0;
            phase = Phase::Disabled;
        }
        break;
    case asiResetReq:
        resetRequest(value == resetSignature, at);
        break;
    case asiCtrlA:
        asiCtrla = value & 3;
        break;
    default:
        break;
    }
}

void SimUpdi::resetRequest(bool assert, Time at)
{
    if (assert) {
        resetHeld = true;
        return;
    }
    if (!resetHeld)
        return;
    resetHeld = false;
    nvmCtrla = 0;
    pageBuffer.clear();
    pageAddress = -1;
    if (keyStatus & keyChipErase) {
        chipErase(true);
        eraseUntil = at + keyEraseTime;
    }
    lockActive = locked();
    nvmProg = (keyStatus & keyNvmProg) && !lockActive;
    keyStatus = 0;
}

std::vector<uint8_t> SimUpdi::sib(int size) const
{
    const SimChip &chip = target.chip();
    std::string text = chip.family;
    text.resize(7, ' ');
    text += ' ';
    text += "P:" + std::to_string(chip.nvmVersion);
    text += chip.family == "tinyAVR" ? "D:0" : "D:1";
    text += "-3M2 (01.59B20.0)";
    std::vector<uint8_t> out(text.begin(), text.end());
    out.resize(size_t(size), 0x00);
    return out;
}

// ---------------------------------------------------------------------------
// The data space and the NVM controller

SimUpdi::Area SimUpdi::areaOf(int address, int *offset) const
{
    const SimChip &chip = target.chip();
    struct Range {
        Area area;
        int base;
        int size;
    };
    const Range ranges[] = {
        {Area::Flash, chip.flashBase, chip.flashSize},
        {Area::Eeprom, chip.eepromBase, chip.eepromSize},
        {Area::Lock, chip.lockBase, int(lockBytes.size())},
        {Area::Config, chip.fuseBase, int(config.size())},
        {Area::UserRow, chip.userRowBase, int(userRow.size())},
        {Area::Sigrow, chip.sigrowBase, int(sigrow.size())},
        {Area::Nvmctrl, nvmctrlBase, int(nvmRegs.size())},
    };
    for (const Range &r : ranges) {
        if (r.base > 0 && address >= r.base && address < r.base + r.size) {
            *offset = address - r.base;
            return r.area;
        }
    }
    return Area::None;
}

uint8_t *SimUpdi::cell(int address)
{
    int offset = 0;
    switch (areaOf(address, &offset)) {
    case Area::Flash:
        return &target.flashMemory()[size_t(offset)];
    case Area::Eeprom:
        return &target.eepromMemory()[size_t(offset)];
    case Area::Config:
        return &config[size_t(offset)];
    case Area::Lock:
        return &lockBytes[size_t(offset)];
    case Area::UserRow:
        return &userRow[size_t(offset)];
    case Area::Sigrow:
        return &sigrow[size_t(offset)];
    case Area::Nvmctrl:
    case Area::None:
        break;
    }
    return nullptr;
}

uint8_t SimUpdi::readByte(int address, Time at)
{
    int offset = 0;
    if (areaOf(address, &offset) == Area::Nvmctrl) {
        const int statusAt = target.chip().nvmVersion == 3 ? 6 : 2;
        if (offset == statusAt)
            return nvmBusy(at) ? busyBits : 0;
        if (offset == 0)
            return nvmCtrla;
        return nvmRegs[size_t(offset)];
    }
    const uint8_t *c = cell(address);
    return c ? *c : 0x00;
}

void SimUpdi::writeByte(int address, uint8_t value, Time at)
{
    int offset = 0;
    const Area area = areaOf(address, &offset);
    if (area == Area::Nvmctrl) {
        if (offset == 0)
            nvmCommand(value, at);
        else
            nvmRegs[size_t(offset)] = value;
        return;
    }
    if (area != Area::None && area != Area::Sigrow && nvmProg)
        nvmMemoryWrite(address, value, at);
}

void SimUpdi::busyFor(microseconds duration, uint8_t bits, Time at)
{
    busyUntil = std::max(at, busyUntil) + duration;
    busyBits = bits;
}

void SimUpdi::nvmMemoryWrite(int address, uint8_t value, Time at)
{
    const SimChip &chip = target.chip();
    int offset = 0;
    const Area area = areaOf(address, &offset);
    if (chip.nvmVersion != 2) {
        // A page buffer: the data waits for a command. Version 0 writes
        // its fuses through ADDR and DATA instead.
        if (chip.nvmVersion == 0 && area != Area::Flash && area != Area::Eeprom && area != Area::UserRow)
            return;
        pageBuffer[address] = value;
        pageAddress = address;
        return;
    }
    // AVR Dx: the command in force writes each byte as it comes, and the
    // bus (the UPDI with it) waits while the controller is busy.
    uint8_t *c = cell(address);
    const Time start = std::max(at, busyUntil);
    if (area == Area::Flash) {
        if (nvmCtrla == 0x02) {
            *c &= value;
            busyFor(dxWordTime / 2, fbusy, start);
        } else if (nvmCtrla == 0x08) {
            erasePage(address);
            busyFor(dxPageEraseTime, fbusy, start);
        }
    } else if (nvmCtrla == 0x12 || nvmCtrla == 0x13) {
        *c = nvmCtrla == 0x13 ? value : uint8_t(*c & value);
        busyFor(dxEepromByteTime, eebusy, start);
    }
    if (lineTimed)
        readyAt = std::max(readyAt, busyUntil);
}

void SimUpdi::erasePage(int address)
{
    const SimChip &chip = target.chip();
    int offset = 0;
    const Area area = areaOf(address, &offset);
    int size = 1;
    if (area == Area::Flash)
        size = chip.flashPageSize;
    else if (area == Area::Eeprom)
        size = std::max(chip.eepromPageSize, 1);
    const int start = address - offset % size;
    for (int a = start; a < start + size; ++a) {
        if (uint8_t *c = cell(a))
            *c = 0xFF;
    }
}

void SimUpdi::writePageBuffer(bool erase)
{
    if (pageAddress < 0)
        return;
    if (erase)
        erasePage(pageAddress);
    int pageOffset = 0;
    const Area pageArea = areaOf(pageAddress, &pageOffset);
    for (const auto &entry : pageBuffer) {
        int offset = 0;
        if (areaOf(entry.first, &offset) != pageArea)
            continue;
        if (uint8_t *c = cell(entry.first)) {
            if (erase && pageArea != Area::Flash && pageArea != Area::Eeprom)
                *c = 0xFF;
            *c &= entry.second;
        }
    }
    pageBuffer.clear();
}

void SimUpdi::chipErase(bool byKey)
{
    std::vector<uint8_t> &flash = target.flashMemory();
    std::fill(flash.begin(), flash.end(), uint8_t(0xFF));
    // EESAVE (SYSCFG0 bit 0) keeps the EEPROM through a chip erase.
    const bool keepEeprom = config.size() > 5 && (config[5] & 0x01);
    if (!keepEeprom) {
        std::vector<uint8_t> &eeprom = target.eepromMemory();
        std::fill(eeprom.begin(), eeprom.end(), uint8_t(0xFF));
    }
    if (byKey)
        lockBytes = target.chip().nvmVersion == 0 ? unlockedV0 : unlockedKey;
}

void SimUpdi::nvmCommand(uint8_t command, Time at)
{
    if (!nvmProg)
        return;
    const SimChip &chip = target.chip();
    const Time start = std::max(at, busyUntil);
    int offset = 0;
    const bool flashPage = areaOf(pageAddress, &offset) == Area::Flash;
    const uint8_t bits = flashPage ? fbusy : eebusy;
    if (chip.nvmVersion == 0) {
        switch (command) {
        case 0x01: // WP
            writePageBuffer(false);
            busyFor(pageWriteTime, bits, start);
            break;
        case 0x02: // ER
            erasePage(pageAddress);
            busyFor(pageEraseTime, bits, start);
            break;
        case 0x03: // ERWP
            writePageBuffer(true);
            busyFor(pageEraseWriteTime, bits, start);
            break;
        case 0x04: // PBC
            pageBuffer.clear();
            break;
        case 0x05: // CHER
            chipErase(false);
            busyFor(pageEraseWriteTime, fbusy | eebusy, start);
            break;
        case 0x06: { // EEER
            std::vector<uint8_t> &eeprom = target.eepromMemory();
            std::fill(eeprom.begin(), eeprom.end(), uint8_t(0xFF));
            busyFor(pageEraseWriteTime, eebusy, start);
            break;
        }
        case 0x07: { // WFU: DATA into the configuration byte at ADDR
            const int address = nvmRegs[8] | nvmRegs[9] << 8;
            int where = 0;
            const Area area = areaOf(address, &where);
            if (area == Area::Config || area == Area::Lock)
                *cell(address) = nvmRegs[6];
            busyFor(pageEraseWriteTime, eebusy, start);
            break;
        }
        default:
            break;
        }
        return;
    }
    if (chip.nvmVersion == 2) {
        // A mode that stays until the next command; erases run at once.
        nvmCtrla = command;
        if (command == 0x20) {
            chipErase(false);
            busyFor(keyEraseTime, fbusy | eebusy, start);
        } else if (command == 0x30) {
            std::vector<uint8_t> &eeprom = target.eepromMemory();
            std::fill(eeprom.begin(), eeprom.end(), uint8_t(0xFF));
            busyFor(dxPageEraseTime, eebusy, start);
        }
        return;
    }
    // AVR Ex: each command acts on the page of the last address buffered.
    nvmCtrla = command;
    switch (command) {
    case 0x04: // FLPW
    case 0x14: // EEPW
        writePageBuffer(false);
        busyFor(pageWriteTime, bits, start);
        break;
    case 0x05: // FLPERW
    case 0x15: // EEPERW
        writePageBuffer(true);
        busyFor(pageEraseWriteTime, bits, start);
        break;
    case 0x08: // FLPER
    case 0x17: // EEPER
        erasePage(pageAddress);
        busyFor(pageEraseTime, bits, start);
        break;
    case 0x0F: // FLPBCLR
    case 0x1F: // EEPBCLR
        pageBuffer.clear();
        break;
    case 0x20: // CHER
        chipErase(false);
        busyFor(keyEraseTime, fbusy | eebusy, start);
        break;
    case 0x30: { // EECHER
        std::vector<uint8_t> &eeprom = target.eepromMemory();
        std::fill(eeprom.begin(), eeprom.end(), uint8_t(0xFF));
        busyFor(pageEraseWriteTime, eebusy, start);
        break;
    }
    default:
        break;
    }
}
