// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "programmingmethod.h"
#include "serialport.h"
#include "timedlock.h"

class SerialLine;

// The words for a serial failure: the key's text with port path and rate,
// and the system's reason; the general text when none was recorded.
QString serialErrorText(const SerialPort::Failure &failure);

// A method whose link is one serial port, which it owns. The port is
// reached only through a PortLock, which holds the mutex for as long as it
// lives, or as the parameter of what runs while one is held: a method cannot
// touch the port without the mutex. The chip's 4-byte serial programming
// instructions go by exchange(); the operations built on them (signature,
// fuses, lock, calibration, Chip Erase, EEPROM bytes) are the defaults here.
class SerialMethod : public ProgrammingMethod
{
public:
    // How one exchange on the port went.
    enum class Exchange { Done, Busy, SendFailed, NoReply };

    SerialMethod(const MethodInfo &row, QMutex &mutex);
    ~SerialMethod() override;

    bool open(const Connection &connection) override;
    void close() override;
    bool isOpen() const override;
    bool purge() override;
    QString linkName() const override;
    int linkRate() const override;
    bool linkFailed() const override;
    QString linkErrorText() override;
    // Takes over a line opened elsewhere (a test's scripted line, the
    // fuzzer's) as open would leave it, at the connection's rate and delay.
    void adoptLine(SerialLine *line, const Connection &connection);

    // One serial programming instruction, with the mutex held for it.
    Exchange exchange(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                      unsigned char b3);

    bool programEnable() override;
    bool readSignature(QString *signature) override;
    bool readFuses(const DeviceInfo &device, unsigned char *values) override;
    bool writeFuses(const DeviceInfo &device, const unsigned char *values) override;
    // Read Lock bits 58 00, Write Lock bits AC E0; Read Calibration Byte 38 00 index.
    bool readLockBits(unsigned char *value) override;
    bool writeLockBits(unsigned char value) override;
    bool readCalibration(int index, unsigned char *value) override;
    // The port's DSR and CTS.
    bool readPins(int states[6]) override;
    bool targetTextWaiting() override;
    void beginJob(const DeviceInfo &device) override;
    bool chipErase() override;
    // Write EEPROM Memory (C0).
    bool writeEepromByte(int address, unsigned char value) override;

    // The bits of a flash word address that instructions and commands carry;
    // chips with more words (over 128 KiB) take the rest from their extended
    // address byte.
    static constexpr int extendedWordBits = 16;
    static bool needsExtendedAddress(const DeviceInfo &device);

protected:
    // The open port and the mutex held for it, until this goes.
    class PortLock
    {
    public:
        explicit operator bool() const { return lock.locked; }
        SerialPort *operator->() const { return &port; }
        SerialPort &operator*() const { return port; }

    private:
        friend class SerialMethod;
        PortLock(QMutex &mutex, SerialPort &port) : lock(mutex, lockTimeoutMs), port(port) {}
        TimedLock lock;
        SerialPort &port;
    };
    // Waits for the mutex at most lockTimeoutMs; test the result before use.
    PortLock lockPort() { return PortLock(mutex, port); }

    // How the port must be opened for this method.
    virtual SerialPort::OpenOptions openOptions() const { return {}; }
    // The port has just been opened with those options.
    virtual void portOpened(SerialPort &) {}
    // Forgets what the method keeps of what arrived (with the port's purge).
    virtual void clear() {}

    // Drops what has arrived and was not taken, also what is still coming
    // until the line falls silent, and the failure a read recorded for it.
    static void drain(SerialPort &port);
    // The words for the failure the port recorded, which it forgets now.
    static QString portErrorText(SerialPort &port) { return serialErrorText(port.takeFailure()); }
    // The same, taking the mutex for it.
    QString portErrorText();
    // A programmer or chip that did not answer: text, naming the port asked
    // ("COM1 (/dev/ttyS0)"). Where the port is an Arduino board or a USB-serial
    // chip and this method is not STK500's, the error suggests that method.
    bool failSilent(const QString &text);
    // Whether a silent port that is an Arduino's suggests the STK500 method.
    virtual bool suggestsStk500() const { return true; }
    // The bytes of a 16-bit address or size, as instructions carry them.
    static unsigned char high(int value) { return static_cast<unsigned char>(value >> 8); }
    static unsigned char low(int value) { return static_cast<unsigned char>(value); }
    // The extended byte a flash word address needs, or -1 when the chip
    // already holds it (or needs none). noteExtendedByte records that the
    // chip has taken it.
    int extendedByteFor(int wordAddress) const;
    void noteExtendedByte(int value) { extendedByte = value; }
    // Load Extended Address Byte (4D 00 ext 00) as one exchange, where the
    // word address needs it; with the mutex not held.
    bool loadExtendedAddress(int wordAddress);

    // One exchange on the port the caller holds.
    virtual Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) = 0;
    virtual bool failExchange(Exchange result);

private:
    SerialPort port;
    // Set when the port opens, kept while it is open: the port as the user
    // knows it, its path and rate, read without the mutex.
    QString portLabel;
    QString portPath;
    int portRate = 0;
    bool extendedAddressing = false;
    int extendedByte = -1; // what the chip holds; -1: not known
};
