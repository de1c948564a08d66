// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simboard.h"
#include "simbootloader.h"
#include "simbridge.h"
#include "simispsketch.h"
#include "simmegabootloader.h"
#include "simstk500v2programmer.h"
#include "simtarget.h"
#include "simulator.h"
#include "simupdi.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// Everything behind one Simulator: the target, the bridge and the Arduino
// boards, the line towards the PC with its timing and faults, and the logs.
// One mutex guards it all; the line operations (lineXxx) are what an open
// SimLine calls, each with the id its open gave, so that a line outlived by
// its port fails. The lineXxx operations take the lock; every other member
// expects the caller to hold it.
struct Simulator::State {
    using Clock = std::chrono::steady_clock;

    explicit State(const SimChip &chip);

    // portName: the name the line opens under, kept while it is open.
    long lineOpen(Board board, const std::string &portName = std::string());
    // True while a line is open, with the name it opened under.
    bool lineOpenAs(std::string *portName) const;
    void lineClose(long id);
    bool lineSetBaud(long id, int baud);
    int lineWrite(long id, const uint8_t *data, int count);
    int lineRead(long id, uint8_t *data, int count, int intervalMs);
    int lineBytesWaiting(long id);
    bool linePurge(long id);
    bool lineSetRts(long id, bool on);
    bool lineSetDtr(long id, bool on);
    bool lineModemStatus(long id, unsigned *bits);
    bool lineSetFraming(long id, bool evenParity2Stop);
    bool lineBreak(long id, int ms);
    bool lineAlive(long id) const { return id == activeLine && !isVanished; }

    // Bytes towards the PC, each with the time it becomes available.
    struct LineByte {
        uint8_t value;
        Clock::time_point at;
    };

    void powerUp();
    // The simulator's clock: while the bridge takes a byte that crossed the
    // line, the moment that byte arrived; otherwise the real time.
    Clock::time_point now() const { return delivering ? deliveredAt : Clock::now(); }
    // Hands the bridge or board every byte from the PC that has crossed the
    // line by t, and runs the board up to t.
    void deliverDue(Clock::time_point t);
    void queueReply(const uint8_t *bytes, int count);
    void queueData(const uint8_t *bytes, int count, Clock::duration delay = {});
    void vanish();

    // The board plugged in, nullptr for the bridge.
    SimBoard *activeBoard();
    void plug(Board plugged, Clock::time_point t);
    void boardReceive(uint8_t byte, Clock::time_point at);
    void queueBoardReply(const SimBoard::Reply &reply);
    void queueBoardData(const SimBoard::Reply &data);
    // A board reset at t: its bytes not on the line by then are lost.
    void cutBoardOutput(Clock::time_point t);
    void setModemLines(bool newRts, bool newDtr);
    bool baudMismatch() const { return boardBaud != 0 && lineBaud != 0 && lineBaud != boardBaud; }

    mutable std::mutex mutex;
    std::condition_variable arrived;
    SimTarget target;
    SimBridge bridge;
    Simulator::BoardTimes boardTimes;
    SimBootloader bootloader;
    SimIspSketch sketch;
    SimMegaBootloader megaBootloader;
    SimStk500v2Programmer stk500v2Programmer;
    SimUpdi updi;
    Board board = Board::Bridge;

    std::deque<LineByte> toPc;
    Clock::time_point lastAt{};
    Clock::duration byteTime{}; // 10 bit times (12 in 8E2 frames); 0 = instant
    // The rate byteTime was set for; with the UPDI it follows the port's.
    int lineRate = 0;
    bool evenParity2Stop = false;
    void setByteTime(int baud);
    // A buffered adapter takes the PC's bytes at once; they reach the bridge
    // at the line rate, each at its time in toBridge.
    bool buffered = false;
    std::deque<LineByte> toBridge;
    Clock::time_point toBridgeLastAt{};
    bool delivering = false;
    Clock::time_point deliveredAt{};

    long openCount = 0;
    long activeLine = 0;
    std::string activeName; // the port name of the open line
    bool isVanished = false;
    long vanishCountdown = -1; // bytes the PC may still write; -1 = no limit
    bool rts = false;
    bool dtr = false;
    bool dsr = false;
    bool cts = false;

    int dropCount = 0;
    int delayCount = 0;
    int delayMs = 0;
    int garbleCount = 0;
    int truncateBytes = -1;
    bool mute = false;
    int noSyncCount = 0;
    int wrongSequenceCount = 0;
    int badChecksumCount = 0;
    int boardBaud = 0;
    // The board the user has plugged in whatever the method expects; -1: the method's.
    int pluggedBoard = -1;
    int lineBaud = 0;

    std::vector<uint8_t> written;
    long toPcCount = 0;
    std::vector<SimTarget::Instruction> spiLog;
    int modemCalls = 0;
    int resets = 0;
};
