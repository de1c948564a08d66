// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memoryimage.h"
#include "memorystretch.h"
#include "methodtable.h"
#include "serialport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <functional>

class QMutex;
struct DeviceInfo;

// The words for the serial failure the port recorded, which the port forgets
// now: the key's text with port path and rate, and the system's reason; the
// general text when none was recorded.
QString serialErrorText(SerialPort &port);

// One way of reaching the chip over the open port: the bridge's frames, the
// instructions clocked over the modem lines, or an STK500 board. ComThread
// makes one per open port (ProgrammingMethod::create), calls its short operations on
// the caller's thread and its transfer operations on the worker; the method
// takes the port's mutex for each exchange itself, so that a running target's
// monitor job and the window's pin polling interleave between exchanges,
// never within one. A failing operation returns false (or a negative result)
// and leaves the words for the user in lastErrorText().
class ProgrammingMethod
{
public:
    // How one exchange on the port went.
    enum class Exchange { Done, Busy, SendFailed, NoReply };

    // What a read job asks of the method.
    struct ReadRequest {
        bool flash = true;
        int pageSize = 0;          // bytes, of the memory read
        MemoryStretches stretches; // in address order, inside the memory
        // Reports progress; false asks the read to stop, which then fails.
        std::function<bool(int done, int total)> progress;
    };

    ProgrammingMethod(SerialPort &port, QMutex &mutex);
    virtual ~ProgrammingMethod();
    // A new method of that mode (the stored "synchmode") and variant speaking
    // over port, exchanges guarded by mutex; nullptr for a mode no method has.
    static ProgrammingMethod *create(int mode, SerialPort &port, QMutex &mutex, int variant = 0);
    ProgrammingMethod(const ProgrammingMethod &) = delete;
    ProgrammingMethod &operator=(const ProgrammingMethod &) = delete;

    virtual const MethodInfo &info() const = 0;
    // How the port must be opened for this method.
    virtual SerialPort::OpenOptions openOptions() const { return {}; }
    // The port has just been opened with those options.
    virtual void portOpened() {}
    QString lastErrorText() const { return errorString; }

    // Forgets what arrived and was not taken (with the port's purge).
    virtual void clear() {}
    // One serial programming instruction, with the mutex held for it.
    Exchange exchange(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                      unsigned char b3);

    // Short operations.
    virtual bool bridgeVersion(int *version);
    virtual bool programEnable();
    virtual bool readSignature(QString *signature);
    // The fuse bytes of the device, in its order (low, high, extended ...).
    virtual bool readFuses(const DeviceInfo &device, unsigned char *values);
    virtual bool writeFuses(const DeviceInfo &device, const unsigned char *values);
    // The lock byte (Read Lock bits 58 00, Write Lock bits AC E0) and the
    // factory oscillator calibration bytes (38 00 index).
    virtual bool readLockBits(unsigned char *value);
    virtual bool writeLockBits(unsigned char value);
    virtual bool readCalibration(int index, unsigned char *value);
    virtual bool resetTarget(bool keepRunning);
    // The session is done with the chip for now: a programmer that holds it
    // in programming mode of its own accord (an STK500 board) lets it run;
    // the others leave it as it is.
    virtual void leaveProgramming() {}
    virtual bool readPins(int states[6]);
    virtual bool setPinDirections(const int functions[4]);
    virtual bool setPinLevels(const int states[4]);

    // The running target. startTarget on the caller's thread; the passes on
    // the worker, with the mutex held by the caller.
    virtual bool startTarget();
    // Characters one pass of the monitor sends at most.
    virtual int charsPerPass() const;
    virtual bool sendToTarget(const QByteArray &text);
    virtual QByteArray receiveFromTarget();
    virtual void stopTarget();

    // Transfers, on the worker.
    // Whether pages of this size can travel; false refuses the job.
    virtual bool canTransferPage(bool flash, int pageSize) const;
    // Whether the write job reports its own start before the first page.
    virtual bool reportsWriteStart() const { return false; }
    // Whether progress after a page counts that page as done.
    virtual bool countsPageWhenSent() const { return false; }
    // Whether the answer to a page write comes only once the chip has
    // written the page, so that the job need not wait after it.
    virtual bool pageWrittenOnReply() const { return false; }
    // Whether the job writes this device's EEPROM a byte at a time
    // (writeEepromByte, each with the chip's wait) rather than in pages.
    virtual bool writesEepromBytes(const DeviceInfo &device) const;
    // Before anything of a write job is sent: whether the method can write
    // this flash image to the chip; false with the reason.
    virtual bool acceptsFlashImage(const DeviceInfo &, const MemoryImage &) { return true; }
    // Before the write job's first page (and its Chip Erase): what the
    // programmer must be told of the chip.
    virtual bool beginWrite(const DeviceInfo &) { return true; }
    virtual bool chipErase();
    virtual bool beginPages(bool flash, int pageSize);
    virtual bool writePage(bool flash, int offset, const char *bytes, int size);
    // Write EEPROM Memory (C0): one byte, for chips without EEPROM pages.
    virtual bool writeEepromByte(int address, unsigned char value);
    // Reads the request's stretches into *memory (already sized and filled
    // with 0xFF); the job's result code (not negative), or -1 with the reason.
    virtual int readMemory(const ReadRequest &request, QByteArray *memory) = 0;

    // The bits of a flash word address that instructions and commands carry;
    // chips with more words (over 128 KiB) take the rest from their extended
    // address byte.
    static constexpr int extendedWordBits = 16;
    static bool needsExtendedAddress(const DeviceInfo &device);
    // Set before each job from its chip: whether flash addresses go with Load
    // Extended Address Byte (4D 00 ext 00). The byte the chip holds is not
    // known at the start of a job, so the job's first page or read sends it.
    void setExtendedAddressing(bool on);
    bool extendedAddressingOn() const { return extendedAddressing; }

protected:
    QString portErrorText() { return serialErrorText(port); }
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
    // Load Extended Address Byte as one exchange, where the word address
    // needs it; with the mutex not held.
    bool loadExtendedAddress(int wordAddress);

    // One exchange; the caller holds the mutex.
    virtual Exchange exchangeLocked(unsigned char *reply, const unsigned char frame[4]) = 0;
    // Records the text of key (of the communication thread's words); always false.
    bool fail(const char *key);
    virtual bool failExchange(Exchange result);

    SerialPort &port;
    QMutex &mutex;
    QString errorString;

private:
    bool extendedAddressing = false;
    int extendedByte = -1; // what the chip holds; -1: not known
};
