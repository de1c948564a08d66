// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulator.h"

#include "simulatorstate.h"

#include <map>
#include <mutex>

namespace {

using Lock = std::lock_guard<std::mutex>;

// Simulators live as long as the process, so a reopened port finds its chip
// as it was; they are never destroyed, so a line still open at exit stays
// valid. key: the chip's name for its own board, with the port's name for a
// spare.
Simulator *registered(const std::string &chipName, const std::string &portName)
{
    static std::mutex registryMutex;
    static auto *registry = new std::map<std::string, std::unique_ptr<Simulator>>;
    const SimChip *chip = SimChip::find(chipName);
    if (!chip)
        return nullptr;
    Lock lock(registryMutex);
    std::unique_ptr<Simulator> &sim =
        (*registry)[portName.empty() ? chip->name : chip->name + '\n' + portName];
    if (!sim)
        sim = std::make_unique<Simulator>(std::make_unique<Simulator::State>(*chip));
    return sim.get();
}

} // namespace

Simulator *Simulator::get(const std::string &chipName)
{
    return registered(chipName, std::string());
}

Simulator *Simulator::spare(const std::string &chipName, const std::string &portName)
{
    return registered(chipName, portName);
}

std::string Simulator::defaultChip()
{
    return "ATmega328P";
}

std::vector<std::string> Simulator::chipNames()
{
    std::vector<std::string> names;
    for (const SimChip &chip : SimChip::all())
        names.push_back(chip.name);
    return names;
}

Simulator::Simulator(std::unique_ptr<State> state) : d(std::move(state)) {}

Simulator::~Simulator() = default;

std::string Simulator::chipName() const
{
    return d->target.chip().name;
}

std::array<uint8_t, 3> Simulator::signature() const
{
    return d->target.chip().signature;
}

int Simulator::flashSize() const
{
    return d->target.chip().flashSize;
}

int Simulator::flashPageSize() const
{
    return d->target.chip().flashPageSize;
}

int Simulator::eepromSize() const
{
    return d->target.chip().eepromSize;
}

int Simulator::eepromPageSize() const
{
    return d->target.chip().eepromPageSize;
}

std::vector<uint8_t> Simulator::flash() const
{
    Lock lock(d->mutex);
    return d->target.flash();
}

std::vector<uint8_t> Simulator::eeprom() const
{
    Lock lock(d->mutex);
    return d->target.eeprom();
}

void Simulator::setFlash(const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    d->target.setFlash(bytes);
}

void Simulator::setEeprom(const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    d->target.setEeprom(bytes);
}

std::array<uint8_t, 3> Simulator::fuses() const
{
    Lock lock(d->mutex);
    return d->target.fuses();
}

void Simulator::setFuses(const std::array<uint8_t, 3> &fuses)
{
    Lock lock(d->mutex);
    d->target.setFuses(fuses);
}

void Simulator::factoryReset()
{
    Lock lock(d->mutex);
    d->powerUp();
}

Simulator::BoardTimes Simulator::boardTimes() const
{
    Lock lock(d->mutex);
    return d->boardTimes;
}

void Simulator::setBoardTimes(const BoardTimes &times)
{
    Lock lock(d->mutex);
    d->deliverDue(State::Clock::now());
    d->boardTimes = times;
    d->arrived.notify_all();
}

std::vector<uint8_t> Simulator::writtenBytes() const
{
    Lock lock(d->mutex);
    return d->written;
}

long Simulator::bytesToPc() const
{
    Lock lock(d->mutex);
    return d->toPcCount;
}

std::vector<std::array<uint8_t, 4>> Simulator::spiInstructions() const
{
    Lock lock(d->mutex);
    return d->spiLog;
}

void Simulator::clearLog()
{
    Lock lock(d->mutex);
    d->written.clear();
    d->toPcCount = 0;
    d->spiLog.clear();
    d->modemCalls = 0;
    d->resets = 0;
}

int Simulator::bridgeState() const
{
    Lock lock(d->mutex);
    return d->bridge.targetState();
}

bool Simulator::targetRunning() const
{
    Lock lock(d->mutex);
    if (d->target.chip().updi)
        return d->target.isPresent() && d->updi.running();
    return d->target.running();
}

std::vector<uint8_t> Simulator::configBytes() const
{
    Lock lock(d->mutex);
    return d->updi.configBytes();
}

void Simulator::setConfigBytes(const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    d->updi.setConfigBytes(bytes);
}

bool Simulator::updiLocked() const
{
    Lock lock(d->mutex);
    return d->updi.locked();
}

void Simulator::setUpdiLocked(bool locked)
{
    Lock lock(d->mutex);
    d->updi.setLocked(locked);
}

uint8_t Simulator::pinDirections() const
{
    Lock lock(d->mutex);
    return d->bridge.pinDirections();
}

uint8_t Simulator::pinPortBits() const
{
    Lock lock(d->mutex);
    return d->bridge.pinPortBits();
}

int Simulator::modemCallCount() const
{
    Lock lock(d->mutex);
    return d->modemCalls;
}

int Simulator::resetCount() const
{
    Lock lock(d->mutex);
    return d->resets;
}

void Simulator::setDsr(bool on)
{
    Lock lock(d->mutex);
    d->dsr = on;
}

void Simulator::setCts(bool on)
{
    Lock lock(d->mutex);
    d->cts = on;
}

void Simulator::setPinInput(int k, bool high)
{
    Lock lock(d->mutex);
    d->bridge.setPinInput(k, high);
}

void Simulator::targetSends(const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    if (d->board == Board::Bridge) {
        d->bridge.targetOutput(bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    const State::Clock::time_point t = State::Clock::now();
    d->deliverDue(t);
    d->activeBoard()->applicationSends(bytes.data(), static_cast<int>(bytes.size()), t);
}

void Simulator::injectLineBytes(const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    d->queueData(bytes.data(), static_cast<int>(bytes.size()));
}

void Simulator::dropReplies(int frames)
{
    Lock lock(d->mutex);
    d->dropCount = frames;
}

void Simulator::delayReplies(int frames, int ms)
{
    Lock lock(d->mutex);
    d->delayCount = frames;
    d->delayMs = ms;
}

void Simulator::garbleReplies(int frames)
{
    Lock lock(d->mutex);
    d->garbleCount = frames;
}

void Simulator::truncateNextReply(int bytes)
{
    Lock lock(d->mutex);
    d->truncateBytes = bytes;
}

void Simulator::setMute(bool mute)
{
    Lock lock(d->mutex);
    d->mute = mute;
}

void Simulator::plugBoardAlways(Board board)
{
    Lock lock(d->mutex);
    d->pluggedBoard = int(board);
}

void Simulator::setBootloaderVersion(int major, int minor)
{
    Lock lock(d->mutex);
    d->bootloader.setVersion(uint8_t(major), uint8_t(minor));
}

void Simulator::setChipAbsent(bool absent)
{
    Lock lock(d->mutex);
    d->target.setPresent(!absent);
}

void Simulator::noSyncReplies(int responses)
{
    Lock lock(d->mutex);
    d->noSyncCount = responses;
}

void Simulator::wrongSequenceReplies(int answers)
{
    Lock lock(d->mutex);
    d->wrongSequenceCount = answers;
}

void Simulator::badChecksumReplies(int answers)
{
    Lock lock(d->mutex);
    d->badChecksumCount = answers;
}

void Simulator::setBoardBaud(int baud)
{
    Lock lock(d->mutex);
    d->boardBaud = baud;
}

void Simulator::vanishAfterWrittenBytes(long bytes)
{
    Lock lock(d->mutex);
    d->vanishCountdown = bytes < 0 ? 0 : bytes;
}

void Simulator::strayInBlockReads(int ahead, int times, int after, const std::vector<uint8_t> &bytes)
{
    Lock lock(d->mutex);
    d->bridge.strayInBlockReads(ahead, times, after, bytes);
}

void Simulator::vanishNow()
{
    Lock lock(d->mutex);
    d->vanish();
}

void Simulator::reconnect()
{
    Lock lock(d->mutex);
    d->isVanished = false;
}

bool Simulator::vanished() const
{
    Lock lock(d->mutex);
    return d->isVanished;
}

void Simulator::corruptFlashWrite(int address, uint8_t value)
{
    Lock lock(d->mutex);
    d->target.corruptFlashWrite(address, value);
}

void Simulator::setLineRate(int baud, Adapter adapter)
{
    Lock lock(d->mutex);
    d->setByteTime(baud);
    d->buffered = baud > 0 && adapter == Adapter::Buffered;
}
