// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialmethod.h"

#include <QByteArray>
#include <chrono>

// A chip of the tinyAVR 0/1/2, megaAVR 0, AVR Dx or Ex families over UPDI,
// through a plain USB-serial adapter whose TX is joined to RX through a
// resistor: one wire, 8E2 frames, every byte sent heard back as an echo and
// checked. The chip's answers are turned off for writes (CTRLA.RSD), so that
// one write carries a whole page with its command, and one read brings its
// echo and the NVM controller's status after it. Programming mode is entered
// with the NVMProg key and a reset; the chip erase key reaches a locked
// chip. When the session is done the chip is reset and the UPDI disabled,
// so that the chip runs.
class UpdiMethod : public SerialMethod
{
public:
    UpdiMethod(const MethodInfo &row, QMutex &mutex);

    bool programEnable() override;
    bool readSignature(QString *signature) override;
    bool readFuses(const DeviceInfo &device, unsigned char *values) override;
    bool writeFuses(const DeviceInfo &device, const unsigned char *values) override;
    bool readLockBits(unsigned char *value) override;
    bool writeLockBits(unsigned char value) override;
    bool readCalibration(int index, unsigned char *value) override;
    void leaveProgramming() override;
    bool chipLocked() const override { return locked; }

    bool canTransferPage(bool flash, int pageSize) const override;
    bool pageWrittenOnReply() const override { return true; }
    bool beginWrite(const DeviceInfo &device) override;
    bool chipErase() override;
    bool beginPages(bool flash, int pageSize) override;
    bool writePage(bool flash, int offset, const char *bytes, int size) override;
    int readMemory(const ReadRequest &request, QByteArray *memory) override;

    // What the chip told of itself: its System Information Block and its
    // serial number, read with the signature.
    QString chipIdentity() const override;

    // The configuration bytes of the device, in its catalogue's order; the
    // fuse operations of every width go through these two.
    bool readConfigBytes(const DeviceInfo &device, QByteArray *bytes);
    bool writeConfigBytes(const DeviceInfo &device, const QByteArray &bytes);

protected:
    SerialPort::OpenOptions openOptions() const override;
    void portOpened(SerialPort &port) override;
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;
    bool suggestsStk500() const override { return false; }

private:
    // Where the chip's memories sit in the data space, from its SIB (the
    // catalogue's row, where the job has one, wins).
    struct Layout {
        int nvmVersion = -1;
        int flashBase = 0;
        int eepromBase = 0x1400;
        int fuseBase = 0;
        int lockBase = 0;
        int sigrowBase = 0x1100;
    };

    // --- The wire: the only port I/O, on the port held ------------------------
    // Writes out and reads back its echo and then answerBytes of the chip's
    // answer into *answer, waiting up to allowanceMs past the line's own time.
    // What was sent ahead is heard first.
    bool transact(SerialPort &port, const QByteArray &sent, int answerBytes = 0, QByteArray *answer = nullptr,
                  int allowanceMs = 0);
    // Writes out without waiting for its echo, which the next transact reads.
    bool sendAhead(SerialPort &port, const QByteArray &out);
    static std::chrono::microseconds lineTime(const SerialPort &port, int bytes);
    // A double BREAK: the UPDI forgets any instruction and listens. With
    // callDriver the driver's break call, else a 0x00 at 300 baud.
    bool doubleBreak(SerialPort &port, bool callDriver);
    bool setLineRate(SerialPort &port, int rate);

    // --- Instructions -------------------------------------------------------
    static QByteArray address(int value);
    static QByteArray lds(int at);
    static QByteArray sts(int at, unsigned char value);
    static QByteArray stPointer(int at);
    static QByteArray repeat(int count);
    static QByteArray stcs(int reg, unsigned char value);
    static QByteArray ldcs(int reg);
    static QByteArray key(const char *text);

    bool readCs(SerialPort &port, int reg, unsigned char *value);
    bool readBlock(SerialPort &port, int at, int size, char *out);
    bool startLink(SerialPort &port);
    bool enterProgramming(SerialPort &port);
    bool ensureProgramming(SerialPort &port);
    bool waitSystemStatus(SerialPort &port, unsigned char mask, unsigned char wanted, int timeoutMs);
    // The NVM controller: a command, and its end.
    QByteArray command(unsigned char value) const;
    bool waitNvmReady(SerialPort &port, QByteArray prefix = QByteArray());
    bool writeConfigByte(SerialPort &port, int at, unsigned char value);

    bool failText(const QString &text);
    bool failLocked();

    Layout layout;
    // The rate the port was opened with; the UPDI starts at a rate its
    // default clock follows and is raised to it.
    int wantedRate = 0;
    bool linked = false;
    // The last answer the chip owed did not come (the echo did).
    bool chipSilent = false;
    // Where the UPDI's pointer stands after the last page written; -1 when
    // not known.
    int pointerAt = -1;
    // Bytes sent ahead whose echo has not been read.
    QByteArray unheard;
    bool programming = false;
    bool locked = false;
    // Set from beginWrite to the write job's erase: a write must not unlock
    // a locked chip, only an erase asked for does.
    bool eraseForWrite = false;
    // The command in force on an AVR Dx for the pages under way.
    bool flashPages = true;
    // The line went slower for an AVR Dx's flash pages (see writePage).
    bool slowedForPages = false;
    QString sib;
    QString serial;
};
