#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The built-in simulator: a virtual bridge on a serial line with an AVR target
// behind it, also wired for the SPI method (RTS = MOSI, DTR = SCK, DCD = MISO,
// target reset held by the wiring). One Simulator per chip name lives as long
// as the process, so closing and reopening the port keeps memories and fuses.
// Every member is thread-safe.
class Simulator
{
public:
    // The simulator for a chip name: "ATtiny2313", "ATmega88", "ATmega88PA",
    // "ATmega328P", "ATmega168", or "ATmega2560" (a real chip whose signature
    // the catalogue does not list). nullptr for any other name.
    static Simulator *get(const std::string &chipName);
    // The chip that the plain port name "SIM" opens.
    static std::string defaultChip();
    // Every chip name the simulator knows, in a fixed order.
    static std::vector<std::string> chipNames();

    // --- The chip -------------------------------------------------------
    std::string chipName() const;
    std::array<uint8_t, 3> signature() const;
    int flashSize() const;
    int flashPageSize() const; // bytes
    int eepromSize() const;
    int eepromPageSize() const; // bytes
    std::vector<uint8_t> flash() const;
    std::vector<uint8_t> eeprom() const;
    void setFlash(const std::vector<uint8_t> &bytes); // from address 0, rest 0xFF
    void setEeprom(const std::vector<uint8_t> &bytes);
    std::array<uint8_t, 3> fuses() const; // low, high, extended
    void setFuses(const std::array<uint8_t, 3> &fuses);
    // Blank memories (0xFF), default fuses, bridge and pins at power-up,
    // no faults, no throttle, logs cleared.
    void factoryReset();

    // --- Observation for tests --------------------------------------------
    // Every byte the PC wrote to the line since the last clearLog(), in order.
    std::vector<uint8_t> writtenBytes() const;
    // Every 4-byte instruction the target executed over the SPI wiring.
    std::vector<std::array<uint8_t, 4>> spiInstructions() const;
    void clearLog();
    int bridgeState() const;       // 0..3, as last set by SetTargetState
    bool targetRunning() const;    // reset released and the program running
    uint8_t pinDirections() const; // bits 0..3, 1 = output
    uint8_t pinPortBits() const;   // bits 0..3, level or pull-up
    int modemCallCount() const;    // RTS/DTR/status calls, for the SPI tests

    // --- Outside world ----------------------------------------------------
    void setDsr(bool on);
    void setCts(bool on);
    // Level driven from outside onto bridge pin k while it is an input.
    void setPinInput(int k, bool high);
    // The running target sends these bytes on its serial output.
    void targetSends(const std::vector<uint8_t> &bytes);
    // Raw bytes appear on the line towards the PC as they are (an extra reply).
    void injectLineBytes(const std::vector<uint8_t> &bytes);

    // --- Faults -------------------------------------------------------------
    void dropReplies(int frames);          // the next n reply frames never come
    void delayReplies(int frames, int ms); // the next n reply frames come ms late
    void garbleReplies(int frames);        // the next n reply frames come with bytes inverted
    void truncateNextReply(int bytes);     // only the first bytes of the next reply frame come
    void setMute(bool mute);               // the bridge answers nothing (also no page data)
    // The block reads ahead .. ahead + times - 1 from now (0 = the next) bring
    // these bytes too, after the first `after` bytes of their block (0: right
    // after the reply frame; the block size: after the whole block).
    void strayInBlockReads(int ahead, int times, int after, const std::vector<uint8_t> &bytes);
    // The port vanishes (adapter pulled) once the PC has written n more bytes;
    // from then on every line call fails until the port is reopened after
    // reconnect().
    void vanishAfterWrittenBytes(long bytes);
    void vanishNow();
    void reconnect();
    bool vanished() const;
    // The next write of the page holding this flash address stores value there.
    void corruptFlashWrite(int address, uint8_t value);

    // --- Line rate ----------------------------------------------------------
    // How a write returns on a line with a rate: once its bytes have crossed
    // the line (a UART whose driver drains), or at once, the bytes still to
    // cross it (a USB serial adapter, which holds them in its own buffer).
    enum class Adapter { Draining, Buffered };
    // 0: the bridge answers at once. Otherwise every byte in either direction
    // takes 10 bit times at baud.
    void setLineRate(int baud, Adapter adapter = Adapter::Draining);

    struct State;
    explicit Simulator(std::unique_ptr<State> state);
    ~Simulator();
    State &state() const { return *d; }

private:
    std::unique_ptr<State> d;
};
