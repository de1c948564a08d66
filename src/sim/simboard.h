// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simulator.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class SimTarget;

// An Arduino board on the line: a program on a microcontroller that takes the
// PC's bytes from its UART one after another, and is busy for a while after
// some of them. Everything happens at a time: a byte that crosses the line
// while the program is busy waits in the UART (or is lost once the UART holds
// uartBytes), and the program's timers run out at their time. advance() runs
// the board up to a moment, so that what it sends is always stamped with the
// time it happened. Not thread-safe: the simulator's lock guards it.
class SimBoard
{
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;
    // A byte the board sends and the moment it starts on the line.
    struct Out {
        uint8_t value;
        Time at;
    };
    using Reply = std::vector<Out>;

    SimBoard(SimTarget &target, const Simulator::BoardTimes &times, int uartBytes);
    virtual ~SimBoard() = default;

    // Where the board's output goes: one STK500 response at a time, and
    // what the application sends.
    std::function<void(const Reply &reply)> replyOut;
    std::function<void(const Reply &data)> dataOut;
    // The board was reset at that moment: what it has not sent by then is lost.
    std::function<void(Time at)> resetOut;
    // An ISP instruction the board shifted to the chip.
    std::function<void(const std::array<uint8_t, 4> &instruction)> spiOut;

    // The board is plugged in at t.
    virtual void powerUp(Time t) = 0;
    // The capacitor on the board's reset saw DTR or RTS asserted at t.
    virtual void resetPulse(Time) {}
    // The board's application sends these bytes at t, if it runs.
    virtual void applicationSends(const uint8_t *, int, Time) {}

    // A byte from the PC has crossed the line at `at`.
    void receive(uint8_t byte, Time at);
    // Runs the board up to t.
    void advance(Time t);
    // When advance() next has something to do; Time::max() when nothing.
    Time nextEvent() const;

protected:
    // The STK500 version 1 bytes both programs answer with.
    static constexpr uint8_t ok = 0x10;
    static constexpr uint8_t insync = 0x14;
    static constexpr uint8_t eop = 0x20;

    // The program takes a byte from its UART at `at`.
    virtual void take(uint8_t byte, Time at) = 0;
    // The program's timer runs out at `at`.
    virtual void timer(Time) {}
    // Clears the UART, as a reset does.
    void clearUart() { uart.clear(); }
    // A reply is built up with put() and sent whole with sendReply().
    void put(uint8_t value, Time at) { reply.push_back({value, at}); }
    void sendReply();

    SimTarget &target;
    const Simulator::BoardTimes &times;
    // The program takes its next byte from here on; Time::max(): none.
    Time readyAt{};
    // The program's timer; Time::max(): none.
    Time timerAt = Time::max();

private:
    // When the program takes the byte first in the UART.
    Time takeAt() const;

    const int uartBytes;
    std::deque<Out> uart;
    Time reached{};
    Reply reply;
};
