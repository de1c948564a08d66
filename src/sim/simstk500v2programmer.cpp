// SPDX-License-Identifier: GPL-3.0-or-later
#include "simstk500v2programmer.h"

#include "simtarget.h"

namespace {
// The programmer's receive buffer holds a whole message and more.
constexpr int uartKeeps = 512;
constexpr uint8_t hardwareVersion = 0x02;
constexpr uint8_t softwareMajor = 0x02;
constexpr uint8_t softwareMinor = 0x0A;
constexpr uint8_t parameterHardware = 0x90;
constexpr uint8_t parameterMajor = 0x91;
constexpr uint8_t parameterMinor = 0x92;
constexpr uint8_t parameterVTarget = 0x94;
// The low bit of the flash instructions' first byte: 0 the low byte, 0x08 the high.
constexpr uint8_t highByte = 0x08;
} // namespace

SimStk500v2Programmer::SimStk500v2Programmer(SimTarget &target, const Simulator::BoardTimes &times)
    : SimStk500v2Board(target, times, uartKeeps)
{
}

void SimStk500v2Programmer::powerUp(Time t)
{
    clearUart();
    restartFraming();
    programming = false;
    address = 0;
    extended = false;
    chipExtendedByte = -1;
    parameters.fill(0);
    parameters[parameterHardware] = hardwareVersion;
    parameters[parameterMajor] = softwareMajor;
    parameters[parameterMinor] = softwareMinor;
    parameters[parameterVTarget] = 50; // 5.0 V
    readyAt = t;
    timerAt = Time::max();
    // The ISP pins float until programming starts: the chip runs.
    target.setReset(false);
}

void SimStk500v2Programmer::checksumMismatch(uint8_t seq, Time at)
{
    sendMessage(seq, {AnswerChecksumError, StatusChecksumError}, at);
}

std::array<uint8_t, 4> SimStk500v2Programmer::spi(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const SimTarget::Instruction in = {a, b, c, d};
    const SimTarget::Instruction out = target.exchange(in);
    spiOut(in);
    now += times.programmerInstruction;
    return out;
}

SimBoard::Time SimStk500v2Programmer::process(const std::vector<uint8_t> &body, Time at,
                                              std::vector<uint8_t> *answer)
{
    auto arg = [&body](size_t i) { return i < body.size() ? body[i] : uint8_t(0); };
    now = at;
    const uint8_t command = body[0];
    switch (command) {
    case SignOn:
        *answer = {SignOn, StatusOk, 8, 'S', 'T', 'K', '5', '0', '0', '_', '2'};
        break;
    case SetParameter:
        parameters[arg(1)] = arg(2);
        *answer = {command, StatusOk};
        break;
    case GetParameter:
        *answer = {command, StatusOk, parameters[arg(1)]};
        break;
    case SetDeviceParameters:
    case Osccal:
        *answer = {command, StatusOk};
        break;
    case LoadAddress:
        address = uint32_t(arg(1) & 0x7F) << 24 | uint32_t(arg(2)) << 16 | uint32_t(arg(3)) << 8 | arg(4);
        extended = arg(1) & 0x80;
        *answer = {command, StatusOk};
        break;
    case EnterProgmode:
        *answer = {command, enterProgramming(body) ? StatusOk : StatusFailed};
        break;
    case LeaveProgmode:
        programming = false;
        chipExtendedByte = -1;
        target.setReset(false);
        *answer = {command, StatusOk};
        break;
    case ChipErase:
        spi(arg(3), arg(4), arg(5), arg(6));
        now += std::chrono::milliseconds(arg(1));
        *answer = {command, StatusOk};
        break;
    case ProgramFlash:
    case ProgramEeprom:
        program(body, command == ProgramFlash);
        *answer = {command, StatusOk};
        break;
    case ReadFlash:
    case ReadEeprom:
        *answer = {command, StatusOk};
        read(arg(1) << 8 | arg(2), arg(3), command == ReadFlash, answer);
        answer->push_back(StatusOk);
        break;
    case ProgramFuse:
    case ProgramLock:
        spi(arg(1), arg(2), arg(3), arg(4));
        now += times.chipPageWrite;
        *answer = {command, StatusOk, StatusOk};
        break;
    case ReadFuse:
    case ReadLock:
    case ReadSignature:
    case ReadOsccal: {
        // The byte shifted out at the return address (1 to 4).
        const std::array<uint8_t, 4> out = spi(arg(2), arg(3), arg(4), arg(5));
        const int index = std::min(std::max(int(arg(1)), 1), 4) - 1;
        *answer = {command, StatusOk, out[size_t(index)], StatusOk};
        break;
    }
    case SpiMulti: {
        const int count = arg(1);
        const int rxCount = arg(2);
        const int rxStart = arg(3);
        std::vector<uint8_t> shifted;
        for (int i = 0; i < count; i += 4) {
            const std::array<uint8_t, 4> out =
                spi(arg(size_t(4 + i)), arg(size_t(5 + i)), arg(size_t(6 + i)), arg(size_t(7 + i)));
            shifted.insert(shifted.end(), out.begin(), out.end());
        }
        *answer = {command, StatusOk};
        for (int i = 0; i < rxCount; ++i) {
            const size_t at = size_t(rxStart + i);
            answer->push_back(at < shifted.size() ? shifted[at] : 0);
        }
        answer->push_back(StatusOk);
        break;
    }
    default:
        *answer = {command, StatusUnknown};
        break;
    }
    return now;
}

bool SimStk500v2Programmer::enterProgramming(const std::vector<uint8_t> &body)
{
    // timeout, stabDelay, cmdexeDelay, synchLoops, byteDelay, pollValue,
    // pollIndex, then the instruction.
    if (body.size() < 12)
        return false;
    target.setReset(false);
    target.setReset(true);
    now += std::chrono::milliseconds(body[2]);
    const int loops = std::max<int>(body[4], 1);
    const int pollIndex = body[7];
    for (int i = 0; i < loops; ++i) {
        const std::array<uint8_t, 4> out = spi(body[8], body[9], body[10], body[11]);
        now += std::chrono::milliseconds(body[3]);
        if (pollIndex == 0 || (pollIndex <= 4 && out[size_t(pollIndex - 1)] == body[6])) {
            programming = true;
            chipExtendedByte = -1;
            return true;
        }
    }
    target.setReset(false);
    return false;
}

void SimStk500v2Programmer::extendAddress()
{
    if (!extended)
        return;
    const int byte = int(address >> 16) & 0xFF;
    if (byte == chipExtendedByte)
        return;
    spi(0x4D, 0x00, uint8_t(byte), 0x00);
    chipExtendedByte = byte;
}

void SimStk500v2Programmer::program(const std::vector<uint8_t> &body, bool flash)
{
    // NumBytes, mode, delay, three instructions, two poll values, the data.
    const int size = body.size() > 2 ? body[1] << 8 | body[2] : 0;
    const uint8_t mode = body.size() > 3 ? body[3] : 0;
    const uint8_t load = body.size() > 5 ? body[5] : 0;
    const uint8_t write = body.size() > 6 ? body[6] : 0;
    const bool pageMode = mode & 0x01;
    const uint32_t start = address;
    if (flash)
        extendAddress();
    for (int i = 0; i < size && 10 + i < static_cast<int>(body.size()); ++i) {
        const uint32_t at = flash ? start + uint32_t(i / 2) : start + uint32_t(i);
        const uint8_t instruction = flash ? uint8_t(load | (i % 2 ? highByte : 0)) : load;
        spi(instruction, uint8_t(at >> 8), uint8_t(at), body[size_t(10 + i)]);
        // Word mode: every byte is written where it goes, with its wait.
        if (!pageMode)
            now += flash ? times.chipPageWrite : times.eepromByte;
    }
    if (pageMode && (mode & 0x80)) {
        spi(write, uint8_t(start >> 8), uint8_t(start), 0);
        now += flash ? times.chipPageWrite : times.eepromByte;
    }
    address += flash ? uint32_t(size / 2) : uint32_t(size);
}

void SimStk500v2Programmer::read(int size, uint8_t instruction, bool flash, std::vector<uint8_t> *answer)
{
    const uint32_t start = address;
    if (flash)
        extendAddress();
    for (int i = 0; i < size; ++i) {
        const uint32_t at = flash ? start + uint32_t(i / 2) : start + uint32_t(i);
        const uint8_t in = flash ? uint8_t(instruction | (i % 2 ? highByte : 0)) : instruction;
        answer->push_back(spi(in, uint8_t(at >> 8), uint8_t(at), 0)[3]);
    }
    address += flash ? uint32_t(size / 2) : uint32_t(size);
}
