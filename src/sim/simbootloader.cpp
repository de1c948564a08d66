// SPDX-License-Identifier: GPL-3.0-or-later
#include "simbootloader.h"

#include "simtarget.h"

#include <string>

namespace {
// optiboot's shortest watchdog period, set by 'Q' and by a missing 0x20.
constexpr std::chrono::milliseconds shortWatchdog{16};
// The board's UART: a two-byte receive buffer and the shift register.
constexpr int uartKeeps = 3;
} // namespace

SimBootloader::SimBootloader(SimTarget &target, const Simulator::BoardTimes &times)
    : SimBoard(target, times, uartKeeps)
{
}

void SimBootloader::setVersion(uint8_t major, uint8_t minor)
{
    versionMajor = major;
    versionMinor = minor;
}

void SimBootloader::powerUp(Time t)
{
    // The chip runs its own programs.
    target.setReset(false);
    clearUart();
    command.clear();
    address = 0;
    extendedAddress = 0;
    // The application ran before the port opened: its greeting went unheard.
    phase = Phase::Application;
    readyAt = t;
    timerAt = Time::max();
}

void SimBootloader::resetPulse(Time t)
{
    resetOut(t);
    restart(t, Phase::Loader);
}

void SimBootloader::applicationSends(const uint8_t *bytes, int count, Time t)
{
    if (phase != Phase::Application || !hasProgram())
        return;
    Reply data;
    for (int i = 0; i < count; ++i)
        data.push_back({bytes[i], t});
    dataOut(data);
}

void SimBootloader::take(uint8_t byte, Time at)
{
    if (phase == Phase::Application) {
        applicationSends(&byte, 1, at);
        return;
    }
    // optiboot's getch() resets the watchdog with every byte.
    command.push_back(byte);
    if (command.size() == 1 && byte == 'Q')
        watchdogPeriod = shortWatchdog;
    timerAt = at + watchdogPeriod;
    const int length = commandLength();
    if (length == 0 || static_cast<int>(command.size()) < length)
        return;
    if (command.back() == eop)
        execute(at);
    else
        hang(at + shortWatchdog);
    command.clear();
}

void SimBootloader::timer(Time at)
{
    switch (phase) {
    case Phase::Starting:
        if (afterStart == Phase::Application) {
            startApplication(at);
            return;
        }
        phase = Phase::Loader;
        readyAt = at;
        watchdogPeriod = times.watchdog;
        timerAt = at + watchdogPeriod;
        return;
    case Phase::Loader:
    case Phase::Hung:
        // The watchdog reset: optiboot sees its flag and starts the application.
        resetOut(at);
        restart(at, Phase::Application);
        return;
    case Phase::Application:
        return;
    }
}

void SimBootloader::restart(Time at, Phase next)
{
    clearUart();
    command.clear();
    extendedAddress = 0;
    phase = Phase::Starting;
    afterStart = next;
    readyAt = Time::max();
    timerAt = at + times.startDelay;
}

void SimBootloader::startApplication(Time at)
{
    phase = Phase::Application;
    readyAt = at;
    timerAt = Time::max();
    const std::string greeting = "Hello from " + target.chip().name + "\r\n";
    applicationSends(reinterpret_cast<const uint8_t *>(greeting.data()), int(greeting.size()), at);
}

bool SimBootloader::hasProgram() const
{
    return target.flash()[0] != 0xFF || target.flash()[1] != 0xFF;
}

int SimBootloader::commandLength() const
{
    switch (command[0]) {
    case 'A':
        return 3;
    case 'B':
        return 22;
    case 'E':
        return 7;
    case 'U':
        return 4;
    case 'V':
        return 6;
    case 'd':
        return command.size() < 3 ? 0 : 4 + dataCount() + 1;
    case 't':
        return 5;
    default:
        return 2;
    }
}

int SimBootloader::lengthField() const
{
    // optiboot reads the length into a byte where pages are under 256 bytes.
    return target.chip().flashPageSize > 255 ? command[1] << 8 | command[2] : command[2];
}

int SimBootloader::dataCount() const
{
    // Its do-while loops take a length of 0 as the full count.
    const int length = lengthField();
    return length != 0 ? length : target.chip().flashPageSize > 255 ? 65536 : 256;
}

void SimBootloader::execute(Time at)
{
    put(insync, at);
    switch (command[0]) {
    case 'A':
        put(command[1] == 0x81 ? versionMajor : command[1] == 0x82 ? versionMinor : 0x03, at);
        break;
    case 'U':
        address = 2 * (command[1] | command[2] << 8);
        break;
    case 'V':
        // Modelled where the flash goes past 128 KiB, the only chips it matters for.
        if (command[1] == 0x4D && target.chip().flashSize > 0x20000)
            extendedAddress = command[3];
        put(0x00, at);
        break;
    case 'd':
        at = programPage(at);
        if (at == Time::max()) {
            sendReply();
            return;
        }
        break;
    case 't':
        readPage(at);
        break;
    case 'u':
        for (uint8_t b : target.chip().signature)
            put(b, at);
        break;
    default:
        break;
    }
    put(ok, at);
    sendReply();
}

SimBoard::Time SimBootloader::programPage(Time at)
{
    const int count = dataCount();
    const uint8_t *data = command.data() + 4;
    if (command[3] == 'E') {
        // eeprom_write_byte() byte after byte, in a while loop: a length of 0 writes none.
        const int length = lengthField();
        for (int i = 0; i < length; ++i)
            target.writeEepromByte(address + i, data[i]);
        return at + times.eepromByte * length;
    }
    // The page buffer takes each word once until the page is written; the
    // word offsets wrap within the page.
    const int pageSize = target.chip().flashPageSize;
    std::vector<uint8_t> page(pageSize, 0xFF);
    std::vector<bool> filled(pageSize / 2, false);
    if (count % 2 != 0) {
        // The fill loop counts down by two and never reaches 0: the page stays
        // erased and the board hangs until its watchdog bites.
        target.selfProgramFlashPage(flashAddress(), page);
        hang(at + watchdogPeriod);
        return Time::max();
    }
    for (int i = 0; i < count; i += 2) {
        const int word = (address + i) % pageSize / 2;
        if (filled[word])
            continue;
        filled[word] = true;
        page[2 * word] = data[i];
        page[2 * word + 1] = data[i + 1];
    }
    target.selfProgramFlashPage(flashAddress(), page);
    return at + times.pageWrite;
}

void SimBootloader::readPage(Time at)
{
    const int count = dataCount();
    const bool eeprom = command[3] == 'E';
    const std::vector<uint8_t> &memory = eeprom ? target.eeprom() : target.flash();
    const int size = static_cast<int>(memory.size());
    const int start = eeprom ? address : flashAddress();
    for (int i = 0; i < count; ++i)
        put(memory[(start + i) % size], at);
}

int SimBootloader::flashAddress() const
{
    return extendedAddress << 17 | address;
}

void SimBootloader::hang(Time until)
{
    phase = Phase::Hung;
    readyAt = Time::max();
    timerAt = until;
}
