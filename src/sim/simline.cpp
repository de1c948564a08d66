// SPDX-License-Identifier: GPL-3.0-or-later
#include "simline.h"

#include "serialline.h"
#include "simulator.h"
#include "simulatorstate.h"

namespace {

// An open line to one simulator. The read interval is the line's own; the
// rest lives in the simulator, which outlives the line.
class SimLine : public SerialLine
{
public:
    SimLine(Simulator::State &state, long id) : state(state), id(id) {}
    ~SimLine() override { state.lineClose(id); }

    bool setQueueSizes(int, int) override { return alive(); }
    bool setLineSettings(int baudRate) override { return state.lineSetBaud(id, baudRate); }
    bool setTimeouts(int intervalMs, int, int) override
    {
        readIntervalMs = intervalMs;
        return alive();
    }
    bool setFraming(Framing framing) override
    {
        return state.lineSetFraming(id, framing == Framing::EightEven2);
    }
    bool sendBreak(int ms) override { return state.lineBreak(id, ms); }
    bool setRts(bool on) override { return state.lineSetRts(id, on); }
    bool setDtr(bool on) override { return state.lineSetDtr(id, on); }
    bool modemStatus(unsigned *bits) override { return state.lineModemStatus(id, bits); }
    bool purge() override { return state.linePurge(id); }
    int bytesWaiting() override { return state.lineBytesWaiting(id); }
    int write(const unsigned char *data, int count) override { return state.lineWrite(id, data, count); }
    int read(unsigned char *data, int count) override
    {
        return state.lineRead(id, data, count, readIntervalMs);
    }

private:
    bool alive() const
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.lineAlive(id);
    }

    Simulator::State &state;
    const long id;
    int readIntervalMs = 20;
};

} // namespace

SerialLine *openSimulatorLine(const std::string &chip, Simulator::Board board, const std::string &portName,
                              SimOpenError *error, int realRate)
{
    SimOpenError ignored;
    SimOpenError &why = error ? *error : ignored;
    why = SimOpenError::None;
    Simulator *sim = Simulator::get(chip);
    if (!sim) {
        why = SimOpenError::UnknownChip;
        return nullptr;
    }
    long id = sim->state().lineOpen(board, portName);
    std::string holder;
    if (!id && !sim->vanished() && sim->state().lineOpenAs(&holder) && holder != portName) {
        sim = Simulator::spare(chip, portName);
        id = sim->state().lineOpen(board, portName);
    }
    if (!id) {
        why = sim->vanished() ? SimOpenError::Gone : SimOpenError::InUse;
        return nullptr;
    }
    if (realRate > 0)
        sim->setLineRate(realRate, Simulator::Adapter::Buffered);
    return new SimLine(sim->state(), id);
}
