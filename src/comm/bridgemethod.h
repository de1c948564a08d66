// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialmethod.h"

// The bridge device: every write is a padded block of 4-byte frames (filler
// frames FF FF CC AA first); a frame whose first byte is 0xFF is a command for
// the bridge, any other an instruction it passes to the target; it answers
// each frame with one frame, and sends FF F2 c x for each byte c the running
// target sends. Pages travel in one block with their load and commit frames;
// reads come back as raw blocks.
class BridgeMethod : public SerialMethod
{
public:
    // The largest block one write carries.
    static constexpr int maxBlockBytes = 4096;
    // Blocks are whole multiples of this.
    static constexpr int blockSize = 32;

    using SerialMethod::SerialMethod;

    bool bridgeVersion(int *version) override;
    bool resetTarget(bool keepRunning) override;
    bool readPins(int states[6]) override;
    bool setPinDirections(const int functions[4]) override;
    bool setPinLevels(const int states[4]) override;

    bool startTarget() override;
    int charsPerPass() const override;
    bool sendToTarget(const QByteArray &text) override;
    QByteArray receiveFromTarget() override;
    void stopTarget() override;

    bool canTransferPage(bool flash, int pageSize) const override;
    bool reportsWriteStart() const override { return true; }
    bool countsPageWhenSent() const override { return true; }
    bool beginPages(bool flash, int pageSize) override;
    bool writePage(bool flash, int offset, const char *bytes, int size) override;
    int readMemory(const ReadRequest &request, QByteArray *memory) override;

    // The protocol itself, open for the tests.
    // One locked exchange of one frame.
    bool sendCommand(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                     unsigned char b3);
    // Exactly length reply bytes, or nothing when they are not all there;
    // raw: received-character frames are data too. Takes the mutex.
    QByteArray readReply(int length, bool raw);
    // Drains the frames waiting and hands over what the target sent. Takes
    // the mutex.
    QByteArray collectReceived();

    // Reply bytes not yet consumed; characters from the target not yet handed on.
    QByteArray replyData;
    QByteArray receivedData;

protected:
    void clear() override;
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;

private:
    // Sends length bytes as one padded block: filler frames in front.
    bool writeBlock(SerialPort &port, const unsigned char *data, int length);
    QByteArray readReply(SerialPort &port, int length, bool raw);
    // Why a serial failure, where the port recorded one, ends what failed
    // for another reason; empty when none was recorded.
    QString portFailureText();
    enum class BlockRead { Done, Stray, Missing, LineFailed };
    BlockRead readBlock(unsigned char command, int address, int size, QByteArray *data);
    void resynchronise();

    unsigned char blockBuffer[maxBlockBytes] = {};
};
