// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "connection.h"
#include "memoryimage.h"
#include "memorystretch.h"
#include "methodtable.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <functional>

class QMutex;
struct DeviceInfo;

// One way of reaching the chip: the bridge's frames, the instructions clocked
// over the modem lines, an STK500 board, or any programmer that is no serial
// port at all. A method opens and owns its link, made from the connection
// the user chose. ComThread makes one from its table row, calls its short
// operations on the caller's thread and its transfer operations on the
// worker; the method takes the mutex for each exchange itself, so that a
// running target's monitor job and the window's pin polling interleave
// between exchanges, never within one. ComThread asks for no operation the
// row says the method cannot do. A failing operation returns false (or a
// negative result) and leaves the words for the user in lastErrorText().
class ProgrammingMethod
{
public:
    // What a read job asks of the method.
    struct ReadRequest {
        bool flash = true;
        int pageSize = 0;          // bytes, of the memory read
        MemoryStretches stretches; // in address order, inside the memory
        // Reports progress; false asks the read to stop, which then fails.
        std::function<bool(int done, int total)> progress;
    };

    ProgrammingMethod(const MethodInfo &row, QMutex &mutex);
    virtual ~ProgrammingMethod();
    ProgrammingMethod(const ProgrammingMethod &) = delete;
    ProgrammingMethod &operator=(const ProgrammingMethod &) = delete;

    const MethodInfo &info() const { return row; }
    QString lastErrorText() const { return errorString; }

    // The link. open is called with no job running; an open link stays open
    // (the next open only purges it) until close.
    virtual bool open(const Connection &connection) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Forgets what arrived and was not taken.
    virtual bool purge() = 0;
    // Where the link goes and at what rate, for the user's messages and
    // the report.
    virtual QString linkName() const = 0;
    virtual int linkRate() const = 0;
    // The link itself failed (an adapter pulled), as opposed to a silent
    // chip: the monitor job ends. Any thread.
    virtual bool linkFailed() const { return false; }
    // The words for the link's last failure, which it forgets now.
    virtual QString linkErrorText() = 0;

    // Short operations.
    virtual bool bridgeVersion(int *version);
    virtual bool programEnable() { return true; }
    virtual bool readSignature(QString *signature) = 0;
    // The device's fuseByteCount() fuse bytes: values[group] on ISP chips
    // (only its fuseGroups are sent), values[i] for configuration byte i on
    // UPDI chips.
    virtual bool readFuses(const DeviceInfo &device, unsigned char *values);
    virtual bool writeFuses(const DeviceInfo &device, const unsigned char *values);
    virtual bool readLockBits(unsigned char *value);
    virtual bool writeLockBits(unsigned char value);
    // The factory oscillator calibration byte of that index.
    virtual bool readCalibration(int index, unsigned char *value);
    virtual bool resetTarget(bool keepRunning);
    // The session is done with the chip for now: a programmer that holds it
    // in programming mode of its own accord (an STK500 board) lets it run;
    // the others leave it as it is.
    virtual void leaveProgramming() {}
    // The last attempt found the chip locked: only its erase reaches it.
    virtual bool chipLocked() const { return false; }
    // What the chip told of itself with its signature beyond it, in the
    // user's words; empty when nothing.
    virtual QString chipIdentity() const { return QString(); }
    // The pins' levels: the bridge's four and the port's DSR and CTS, those
    // the method reads set to PinState::High.
    virtual bool readPins(int states[6]) { return states != nullptr; }
    virtual bool setPinDirections(const int functions[4]);
    virtual bool setPinLevels(const int states[4]);

    // The running target. startTarget on the caller's thread; the passes on
    // the worker, each exchange taking the mutex as the others do.
    virtual bool startTarget();
    // Characters one pass of the monitor sends at most.
    virtual int charsPerPass() const { return 1; }
    virtual bool sendToTarget(const QByteArray &) { return false; }
    virtual QByteArray receiveFromTarget() { return QByteArray(); }
    // Whether text from the target waits, so that the monitor's next pass
    // need not rest first.
    virtual bool targetTextWaiting() { return false; }
    virtual void stopTarget() {}

    // Transfers, on the worker.
    // Before each write or read job, with its chip.
    virtual void beginJob(const DeviceInfo &) {}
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
    virtual bool beginPages(bool, int) { return true; }
    virtual bool writePage(bool flash, int offset, const char *bytes, int size) = 0;
    // One EEPROM byte, for chips without EEPROM pages.
    virtual bool writeEepromByte(int address, unsigned char value);
    // Reads the request's stretches into *memory (already sized and filled
    // with 0xFF); the job's result code (not negative), or -1 with the reason.
    virtual int readMemory(const ReadRequest &request, QByteArray *memory) = 0;

protected:
    // Records the text of key (of the communication thread's words); always false.
    bool fail(const char *key);
    // Records why the method cannot do that, as its table row says; always false.
    bool refuse(Capability what);

    QMutex &mutex;
    QString errorString;

private:
    const MethodInfo &row;
};
