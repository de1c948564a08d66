// SPDX-License-Identifier: GPL-3.0-or-later
#include "simboard.h"

#include <algorithm>

SimBoard::SimBoard(SimTarget &target, const Simulator::BoardTimes &times, int uartBytes)
    : target(target), times(times), uartBytes(uartBytes)
{
}

void SimBoard::receive(uint8_t byte, Time at)
{
    // A byte handed over late (the line's writer slept meanwhile) is taken as
    // arriving when the board was last looked at.
    at = std::max(at, reached);
    advance(at);
    if (static_cast<int>(uart.size()) >= uartBytes)
        return;
    uart.push_back({byte, at});
    advance(at);
}

void SimBoard::advance(Time t)
{
    reached = std::max(reached, t);
    for (;;) {
        const Time byteAt = takeAt();
        const Time next = std::min(byteAt, timerAt);
        if (next > t || next == Time::max())
            return;
        if (timerAt <= byteAt) {
            timerAt = Time::max();
            timer(next);
        } else {
            const uint8_t byte = uart.front().value;
            uart.pop_front();
            take(byte, next);
        }
    }
}

SimBoard::Time SimBoard::nextEvent() const
{
    return std::min(takeAt(), timerAt);
}

SimBoard::Time SimBoard::takeAt() const
{
    return uart.empty() || readyAt == Time::max() ? Time::max() : std::max(uart.front().at, readyAt);
}

void SimBoard::sendReply()
{
    if (!reply.empty())
        replyOut(reply);
    reply.clear();
}
