// SPDX-License-Identifier: GPL-3.0-or-later
#include "simstk500v2board.h"

namespace {
constexpr uint8_t messageStart = 0x1B;
constexpr uint8_t token = 0x0E;
} // namespace

SimStk500v2Board::SimStk500v2Board(SimTarget &target, const Simulator::BoardTimes &times, int uartBytes)
    : SimBoard(target, times, uartBytes)
{
}

void SimStk500v2Board::restartFraming()
{
    state = State::Start;
    body.clear();
}

void SimStk500v2Board::take(uint8_t byte, Time at)
{
    switch (state) {
    case State::Start:
        if (byte == messageStart) {
            checksum = messageStart;
            state = State::Sequence;
        }
        return;
    case State::Sequence:
        sequence = byte;
        checksum ^= byte;
        state = State::SizeHigh;
        return;
    case State::SizeHigh:
        size = byte << 8;
        checksum ^= byte;
        state = State::SizeLow;
        return;
    case State::SizeLow:
        size |= byte;
        checksum ^= byte;
        state = State::Token;
        return;
    case State::Token:
        checksum ^= byte;
        state = byte == token ? State::Body : State::Start;
        body.clear();
        return;
    case State::Body:
        body.push_back(byte);
        checksum ^= byte;
        if (static_cast<int>(body.size()) >= size)
            state = State::Checksum;
        return;
    case State::Checksum:
        state = State::Start;
        if (byte != checksum || body.empty()) {
            checksumMismatch(sequence, at);
            return;
        }
        std::vector<uint8_t> answer;
        const Time done = process(body, at, &answer);
        if (done == Time::max() || answer.empty())
            return;
        sendMessage(sequence, answer, done);
        readyAt = std::max(readyAt, done);
        return;
    }
}

void SimStk500v2Board::sendMessage(uint8_t seq, const std::vector<uint8_t> &answer, Time at)
{
    const int n = static_cast<int>(answer.size());
    const uint8_t head[5] = {messageStart, seq, uint8_t(n >> 8), uint8_t(n), token};
    uint8_t sum = 0;
    for (uint8_t b : head) {
        put(b, at);
        sum ^= b;
    }
    for (uint8_t b : answer) {
        put(b, at);
        sum ^= b;
    }
    put(sum, at);
    sendReply();
}
