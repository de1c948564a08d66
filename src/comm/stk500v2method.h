// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialmethod.h"

#include <QByteArray>
#include <chrono>

// The STK500 version 2 protocol: the Arduino Mega 2560's own boot loader, or
// a serial ISP programmer with the chip behind it. A message is 0x1B, a
// sequence number, the body's size in two bytes, 0x0E, the body and the XOR
// of all bytes before; the answer repeats the sequence number, and its body
// the command's id and a status. Every answer is checked: one that does not
// come, comes garbled or out of turn is met by signing on once more and
// sending the command again, then the operation fails naming the command; a
// status other than OK fails at once.
//
// The Mega's boot loader, as the boards ship it, erases at each Program Flash
// the page at a counter that starts at the first page after its reset, not the
// page addressed, and answers Chip Erase with a failure: its application is
// written page after page from address 0, the pages the image leaves out sent
// as 0xFF, never a page twice, and only below its boot section (0x3E000 on
// the ATmega2560). Its table row says it reaches no fuses, lock bits or
// Chip Erase.
class Stk500v2Method : public SerialMethod
{
public:
    Stk500v2Method(const MethodInfo &row, QMutex &mutex);

    bool programEnable() override;
    bool readSignature(QString *signature) override;
    bool readFuses(const DeviceInfo &device, unsigned char *values) override;
    bool writeFuses(const DeviceInfo &device, const unsigned char *values) override;
    bool readLockBits(unsigned char *value) override;
    bool writeLockBits(unsigned char value) override;
    bool readCalibration(int index, unsigned char *value) override;
    void leaveProgramming() override;

    bool canTransferPage(bool flash, int pageSize) const override;
    // Both answer Program Flash and Program EEPROM once the memory is written.
    bool pageWrittenOnReply() const override { return true; }
    // EEPROM bytes of chips without EEPROM pages go in word mode, in pages.
    bool writesEepromBytes(const DeviceInfo &) const override { return false; }
    bool acceptsFlashImage(const DeviceInfo &device, const MemoryImage &image) override;
    void beginJob(const DeviceInfo &device) override;
    bool beginWrite(const DeviceInfo &device) override;
    bool chipErase() override;
    bool writePage(bool flash, int offset, const char *bytes, int size) override;
    int readMemory(const ReadRequest &request, QByteArray *memory) override;

    // Where the boot loader's application section ends (its boot section
    // of 8 KiB above is locked), for a chip of this flash size.
    static int applicationEnd(int flashSize);

protected:
    SerialPort::OpenOptions openOptions() const override;
    // A Mega resets when its port opens: the pulse begins here and the
    // first entry into programming mode ends it.
    void portOpened(SerialPort &port) override;
    bool suggestsStk500() const override { return false; }
    // One serial programming instruction in SPI Multi (the programmer); the
    // boot loader refuses it without a byte sent.
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;
    bool failExchange(Exchange result) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Received { Done, Silent, LineFailed };

    bool bootloader() const { return info().variant == Stk500v2Variant::Bootloader; }

    // The port's three uses: one message out, one answer in, and dropping
    // what arrived unasked. With the mutex held.
    bool sendMessage(SerialPort &port, const QByteArray &body);
    // The answer to the last message sent, within allowanceMs of our bytes
    // crossing the line; answers of another sequence number (late ones to
    // earlier messages) are passed over. Silent covers a garbled answer.
    Received receiveMessage(SerialPort &port, QByteArray *body, int allowanceMs);
    // DTR and RTS asserted for a moment: the Mega resets. False on a line
    // without modem lines.
    bool pulseReset(SerialPort &port);

    // One command: its answer's body in *answer (command id and status
    // first), at least answerSize bytes. With the mutex held.
    // A command whose answer is lost may have moved the board's address
    // on: addressFirst, its Load Address, goes again before it.
    bool transact(SerialPort &port, const QByteArray &body, QByteArray *answer, int answerSize,
                  int allowanceMs, const QByteArray &addressFirst = QByteArray());
    // Sign On until the board answers or the deadline passes; with the mutex held.
    bool signOn(SerialPort &port, Clock::time_point deadline, int waitMs);
    // A command of the ISP family answering one byte (fuse, lock,
    // signature, calibration): its answer's byte.
    bool readByte(unsigned char command, const unsigned char instruction[4], unsigned char *value);
    bool programCommand(unsigned char command, const unsigned char instruction[4], int allowanceMs);
    // Load Address where the board's address is not already at this one.
    QByteArray loadAddressMessage(bool flash, int offset) const;
    bool loadAddress(SerialPort &port, bool flash, int offset);
    bool programPage(SerialPort &port, bool flash, int offset, const char *bytes, int size);
    bool failCommand(const char *key, unsigned char command, const QString &detail = QString());
    // Whether the boot loader answered lately enough to be still listening.
    bool listening() const;
    // Whether the boot loader must be reset and entered again before a job:
    // out of programming mode, perhaps left for the application, or (for a
    // write) its page counter moved on. Takes the mutex.
    bool needsReset(bool writing);
    // How long the line needs for count bytes, in milliseconds.
    static int lineMs(const SerialPort &port, int count);

    unsigned char sequence = 0;
    bool programming = false;
    bool wideFlash = false;  // Load Address with bit 31: the programmer extends the address
    int eepromPageBytes = 0; // 0: the chip writes EEPROM bytes, in word mode
    // Where the board's address register stands: the memory and the byte
    // offset its next Program or Read takes; -1 when not known.
    bool addressInFlash = true;
    int nextOffset = -1;
    // The boot loader: the flash offset its page counter erases next, and
    // where its application ends.
    int erasesNext = 0;
    int applicationLimit = 0;
    Clock::time_point openingPulse{};
    Clock::time_point lastAnswer{};
};
