// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialmethod.h"

#include <QByteArray>
#include <QVector>
#include <chrono>

// The STK500 version 1 protocol of an Arduino board. A command is its bytes
// and 0x20; the board answers 0x14, the command's data and 0x10, or a lone
// 0x15 when the command did not arrive as one. Load Address takes a word
// address (byte address / 2) for flash and EEPROM alike; Program Page and
// Read Page carry up to 256 bytes. Every answer is checked: a lone 0x15 or a
// silent board is synchronised again and the command sent once more, then it
// fails with the command's name; any other answer fails at once. What the
// boot loader and the ISP sketch do differently lives in their classes.
class Stk500Method : public SerialMethod
{
public:
    using SerialMethod::SerialMethod;

    bool readSignature(QString *signature) override;
    void leaveProgramming() override;

    bool canTransferPage(bool flash, int pageSize) const override;
    // Both boards answer Program Page once the page is written.
    bool pageWrittenOnReply() const override { return true; }
    bool writePage(bool flash, int offset, const char *bytes, int size) override;
    int readMemory(const ReadRequest &request, QByteArray *memory) override;

protected:
    bool suggestsStk500() const override { return false; }
    using Clock = std::chrono::steady_clock;

    // Get Sync is tried for about a second: after a reset, after a lost
    // frame or silence, and for a sketch that resets its target first.
    static constexpr int syncWindowMs = 1000;
    // The first attempt waits long, for a board still starting; the others
    // a tenth of a second.
    static constexpr int patientAttemptMs = 300;
    static constexpr int attemptMs = 100;
    // Commands the board carries out at once: the line's silence plus a margin.
    static constexpr int promptMs = 50;

    // The commands, named in what the user reads when one fails.
    enum class Step {
        GetSync,
        GetParameter,
        SetDevice,
        EnterProgramming,
        LeaveProgramming,
        LoadAddress,
        ProgramPage,
        ReadPage,
        ReadSignature,
        Universal
    };
    // What a command's answer holds between 0x14 and 0x10, and how long
    // after the command has crossed the line it may take to end (the
    // board's own work).
    struct Answer {
        Step step;
        int dataBytes;
        int allowanceMs;
    };

    // One serial programming instruction through Universal: the board hands
    // back the byte the chip shifted out with the fourth.
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;
    bool failExchange(Exchange result) override;

    // Sends the commands in one write and checks each answer in turn; the
    // answers' data go to *data. With the mutex held.
    bool transact(SerialPort &port, const QByteArray &commands, const QVector<Answer> &answers,
                  QByteArray *data = nullptr);
    // One attempt at Get Sync, waiting waitMs for its answer, confirmed by a
    // command whose answer has another length, so that a late answer to an
    // earlier attempt cannot pass for it. With the mutex held.
    bool getSync(SerialPort &port, int waitMs);
    // Attempts getSync until one succeeds or the deadline passes, the first
    // waiting firstWaitMs, the others a tenth of a second; false with the
    // board's words for silence.
    bool synchronise(SerialPort &port, Clock::time_point deadline, int firstWaitMs);
    // Enter Programming Mode, which may take the board allowanceMs.
    bool enterProgramming(SerialPort &port, int allowanceMs);
    // Get Parameter: the board's hardware (0x80) or software version (0x81
    // major, 0x82 minor). With the mutex held.
    bool readParameter(SerialPort &port, int which, int *value);
    // The versions the ISP sketch reports (hardware 2, software 1.18); a
    // boot loader answers its own (optiboot: software 4.4 to 8.x).
    static constexpr int sketchMajor = 1;
    static constexpr int sketchMinor = 18;

    // The board's words for never answering (a key of the "ComThread" context).
    virtual const char *silenceKey() const = 0;
    // Whether the board still takes commands (a boot loader's watchdog may
    // have started the application).
    virtual bool listening() const { return true; }
    // How long the board may take over Program Page and Read Page.
    virtual int programAllowanceMs(bool flash, int size) const = 0;
    virtual int readAllowanceMs(int size) const = 0;

    // A command of these bytes, with its end (Sync_CRC_EOP).
    static QByteArray command(std::initializer_list<int> bytes);
    static QByteArray loadAddress(int byteAddress);
    // Universal with Load Extended Address Byte, where the flash word
    // address needs it. With the mutex held.
    bool sendExtendedAddress(SerialPort &port, int wordAddress);

    // Enter Programming Mode has been answered and not left since.
    bool programming = false;
    // The board answered Get Sync since it was last found silent: a command
    // it then leaves unanswered is worth synchronising again for.
    bool inSync = false;
    // When the board last answered a command.
    Clock::time_point lastAnswer{};

private:
    enum class Outcome { Done, LostFrame, Silent, Wrong, LineFailed };

    Outcome send(SerialPort &port, const QByteArray &commands, const QVector<Answer> &answers,
                 QByteArray *data, Step *failed, QByteArray *received);
    // Exactly count bytes that have come within allowanceMs of the last
    // write crossing the line (or that keep coming), or false.
    bool receive(SerialPort &port, unsigned char *bytes, int count, int allowanceMs);
    bool failStep(const char *key, Step step, const QString &detail = QString());
};
