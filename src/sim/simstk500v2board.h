// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simboard.h"

#include <cstdint>
#include <vector>

// A board speaking STK500 version 2: messages of 0x1B, a sequence number, a
// 16-bit body size, 0x0E, the body and an XOR checksum of all that comes
// before it. The board answers a message with one message of the same
// sequence number, its body beginning with the command's id and a status.
// What a board does with a command lives in its class.
class SimStk500v2Board : public SimBoard
{
public:
    SimStk500v2Board(SimTarget &target, const Simulator::BoardTimes &times, int uartBytes);

protected:
    // The command ids and status bytes both boards use.
    enum Command : uint8_t {
        SignOn = 0x01,
        SetParameter = 0x02,
        GetParameter = 0x03,
        SetDeviceParameters = 0x04,
        Osccal = 0x05,
        LoadAddress = 0x06,
        EnterProgmode = 0x10,
        LeaveProgmode = 0x11,
        ChipErase = 0x12,
        ProgramFlash = 0x13,
        ReadFlash = 0x14,
        ProgramEeprom = 0x15,
        ReadEeprom = 0x16,
        ProgramFuse = 0x17,
        ReadFuse = 0x18,
        ProgramLock = 0x19,
        ReadLock = 0x1A,
        ReadSignature = 0x1B,
        ReadOsccal = 0x1C,
        SpiMulti = 0x1D,
        AnswerChecksumError = 0xB0,
    };
    enum Status : uint8_t {
        StatusOk = 0x00,
        StatusFailed = 0xC0,
        StatusChecksumError = 0xC1,
        StatusUnknown = 0xC9
    };

    void take(uint8_t byte, Time at) override;
    // Carries out a whole message's body taken at `at`: the answer's body,
    // and when the board has done and sends it.
    virtual Time process(const std::vector<uint8_t> &body, Time at, std::vector<uint8_t> *answer) = 0;
    // A message whose checksum did not match (its sequence number in seq):
    // what the board does instead of processing it.
    virtual void checksumMismatch(uint8_t seq, Time at) = 0;
    // Sends one message with this body and sequence number at `at`.
    void sendMessage(uint8_t seq, const std::vector<uint8_t> &body, Time at);
    // Forgets a message half taken, as a reset does.
    void restartFraming();
    // Where a message began: another byte than 0x1B is skipped.
    bool betweenMessages() const { return state == State::Start; }

private:
    enum class State { Start, Sequence, SizeHigh, SizeLow, Token, Body, Checksum };

    State state = State::Start;
    uint8_t sequence = 0;
    uint8_t checksum = 0;
    int size = 0;
    std::vector<uint8_t> body;
};
