// SPDX-License-Identifier: GPL-3.0-or-later
#include "simmegabootloader.h"

#include "simtarget.h"

namespace {
// The boot loader polls its UART: two bytes in the receive buffer and the
// shift register.
constexpr int uartKeeps = 3;
// After Leave Programming Mode the boot loader jumps to the application.
constexpr std::chrono::milliseconds leaveDelay{10};
// The boot section of 8 KiB at the top of the flash (BOOTSZ for 4096 words).
constexpr int bootSection = 0x2000;
// The versions Get Parameter reports: hardware 0x0F, software 2.10.
constexpr uint8_t hardwareVersion = 0x0F;
constexpr uint8_t softwareMajor = 0x02;
constexpr uint8_t softwareMinor = 0x0A;
} // namespace

SimMegaBootloader::SimMegaBootloader(SimTarget &target, const Simulator::BoardTimes &times)
    : SimStk500v2Board(target, times, uartKeeps)
{
}

void SimMegaBootloader::powerUp(Time t)
{
    target.setReset(false);
    clearUart();
    restartFraming();
    phase = Phase::Application;
    readyAt = t;
    timerAt = Time::max();
}

void SimMegaBootloader::resetPulse(Time t)
{
    resetOut(t);
    clearUart();
    restartFraming();
    phase = Phase::Starting;
    readyAt = Time::max();
    timerAt = t + times.startDelay;
}

void SimMegaBootloader::timer(Time at)
{
    switch (phase) {
    case Phase::Starting:
        phase = Phase::Loader;
        address = 0;
        eraseAddress = 0;
        tookByte = false;
        readyAt = at;
        timerAt = at + times.megaLoaderIdle;
        return;
    case Phase::Loader:
        // Idle too long: before the first byte it always leaves, later only
        // for an application whose first word is programmed.
        if (!tookByte || hasProgram())
            startApplication(at);
        else
            timerAt = at + times.megaLoaderIdle;
        return;
    case Phase::Application:
        return;
    }
}

void SimMegaBootloader::take(uint8_t byte, Time at)
{
    if (phase != Phase::Loader)
        return;
    tookByte = true;
    timerAt = at + times.megaLoaderIdle;
    SimStk500v2Board::take(byte, at);
}

bool SimMegaBootloader::hasProgram() const
{
    return target.flash()[0] != 0xFF || target.flash()[1] != 0xFF;
}

void SimMegaBootloader::startApplication(Time at)
{
    phase = Phase::Application;
    readyAt = at;
    timerAt = Time::max();
}

int SimMegaBootloader::applicationEnd() const
{
    return target.chip().flashSize - bootSection;
}

SimBoard::Time SimMegaBootloader::process(const std::vector<uint8_t> &body, Time at,
                                          std::vector<uint8_t> *answer)
{
    auto arg = [&body](size_t i) { return i < body.size() ? body[i] : uint8_t(0); };
    const uint8_t command = body[0];
    const std::array<uint8_t, 3> signature = target.chip().signature;
    const std::array<uint8_t, 3> fuses = target.fuses();
    switch (command) {
    case SignOn:
        *answer = {SignOn, StatusOk, 8, 'A', 'V', 'R', 'I', 'S', 'P', '_', '2'};
        return at;
    case GetParameter: {
        const uint8_t which = arg(1);
        const uint8_t value = which == 0x90   ? hardwareVersion
                              : which == 0x91 ? softwareMajor
                              : which == 0x92 ? softwareMinor
                                              : 0;
        *answer = {GetParameter, StatusOk, value};
        return at;
    }
    case LeaveProgmode:
        *answer = {LeaveProgmode, StatusOk};
        // The answer goes out, then the boot loader jumps away.
        startApplication(at + leaveDelay);
        return at;
    case SetParameter:
    case EnterProgmode:
        *answer = {command, StatusOk};
        return at;
    case ReadSignature:
        *answer = {ReadSignature, StatusOk, signature[std::min<size_t>(arg(4), 2)], StatusOk};
        return at;
    case ReadLock:
        *answer = {ReadLock, StatusOk, target.lockBits(), StatusOk};
        return at;
    case ReadFuse:
        // Low or extended by the second instruction byte, anything else the high fuse.
        *answer = {ReadFuse, StatusOk, arg(2) == 0x50 ? (arg(3) == 0x08 ? fuses[2] : fuses[0]) : fuses[1],
                   StatusOk};
        return at;
    case SpiMulti:
        *answer = {SpiMulti, StatusOk, 0, arg(4), 0, spiMultiAnswer(body), StatusOk};
        return at;
    case ChipErase:
        // Erases nothing and says so; the next page erased is the first again.
        eraseAddress = 0;
        *answer = {ChipErase, StatusFailed};
        return at;
    case LoadAddress:
        // A word address, shifted to bytes in 32 bits: bit 31 falls out.
        address = (uint32_t(arg(1)) << 24 | uint32_t(arg(2)) << 16 | uint32_t(arg(3)) << 8 | arg(4)) << 1;
        *answer = {LoadAddress, StatusOk};
        return at;
    case ProgramFlash:
        *answer = {ProgramFlash, StatusOk};
        return programFlash(body, at);
    case ProgramEeprom: {
        const int size = arg(1) << 8 | arg(2);
        // Flash's word address halved back: the EEPROM takes byte addresses.
        int byte = int(address >> 1);
        for (int i = 0; i < size && 10 + i < int(body.size()); ++i)
            target.writeEepromByte(byte++, body[size_t(10 + i)]);
        address += 2u * uint32_t(size);
        *answer = {ProgramEeprom, StatusOk};
        return at + times.eepromByte * size;
    }
    case ReadFlash:
    case ReadEeprom: {
        const int size = arg(1) << 8 | arg(2);
        *answer = {command, StatusOk};
        if (command == ReadFlash) {
            const std::vector<uint8_t> &flash = target.flash();
            for (int i = 0; i < size; ++i)
                answer->push_back(flash[(address + uint32_t(i)) % flash.size()]);
            address += uint32_t(size);
        } else {
            const std::vector<uint8_t> &eeprom = target.eeprom();
            const uint32_t start = address >> 1;
            for (int i = 0; i < size; ++i)
                answer->push_back(eeprom[(start + uint32_t(i)) % eeprom.size()]);
            address += 2u * uint32_t(size);
        }
        answer->push_back(StatusOk);
        return at;
    }
    default:
        *answer = {command, StatusFailed};
        return at;
    }
}

SimBoard::Time SimMegaBootloader::programFlash(const std::vector<uint8_t> &body, Time at)
{
    const int size = (body.size() > 2 ? body[1] << 8 | body[2] : 0);
    const int pageSize = target.chip().flashPageSize;
    // The page at the running counter is erased, not the page addressed.
    if (eraseAddress < applicationEnd()) {
        target.eraseFlashPage(eraseAddress);
        eraseAddress += pageSize;
    }
    // The temporary page buffer takes the words at their offsets in the
    // page; SPM then writes it at the page addressed, over what it holds.
    const int start = int(address % uint32_t(target.chip().flashSize)) / pageSize * pageSize;
    std::vector<uint8_t> page(pageSize, 0xFF);
    for (int i = 0; i + 1 < size && 10 + i + 1 < int(body.size()); i += 2) {
        const int offset = int((address + uint32_t(i)) % uint32_t(pageSize));
        page[size_t(offset)] = body[size_t(10 + i)];
        page[size_t(offset + 1)] = body[size_t(10 + i + 1)];
    }
    if (start < applicationEnd())
        target.writeFlashPageOver(start, page);
    address += uint32_t(size);
    return at + times.pageWrite;
}

uint8_t SimMegaBootloader::spiMultiAnswer(const std::vector<uint8_t> &body) const
{
    const uint8_t first = body.size() > 4 ? body[4] : 0;
    if (first == 0x30) {
        const uint8_t index = body.size() > 6 ? body[6] : 0;
        return target.chip().signature[std::min<size_t>(index, 2)];
    }
    // Read Low Fuse and Read Extended Fuse begin alike, and so do Read High
    // Fuse and Read Lock bits.
    if (first == 0x50)
        return target.fuses()[0];
    if (first == 0x58)
        return target.fuses()[1];
    return 0;
}
