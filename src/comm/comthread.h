// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "connection.h"
#include "deviceinfo.h"
#include "kiplo.h"
#include "memoryimage.h"
#include "memorystretch.h"
#include "methodtable.h"
#include "timedlock.h"

#include <QByteArray>
#include <QEvent>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <memory>

class ProgrammingMethod;
class SerialLine;

// The single owner of the programming method and, through it, of the link
// to the chip. Its short operations run on the caller's thread; its jobs
// (write, read flash, read EEPROM, monitor) run in run() on its own thread,
// one job per start. Jobs report by posting ThreadEvents to the ComThread
// itself; it hands each on as the signal jobEvent on its own thread, so a
// receiver gets the event in order, after what the job did before it.
//
// Threads. `mutex`, always taken with the lockTimeoutMs limit, guards each
// exchange on the link (taken by the method) and the send queue. ComThread
// keeps its own contract: while a write or read job runs, every short
// operation is refused with "tr_err_jobrunning", so the port is the job's;
// while the monitor job runs, the short operations go on between its
// exchanges. A job works on its own copy of the device record, taken when it
// starts, and reads its parameters, published by QThread::start.
// monitorRunning is atomic: the caller clears it, the monitor job reads it at
// each pass. The method's linkFailed is any thread's: either thread may find
// the line dead, the monitor job looks at it after each pass.
class ComThread : public QThread
{
    Q_OBJECT

public:
    enum JobType { Write = 1, ReadFlash = 2, ReadEeprom = 3, Monitor = 5 };
    enum { ProgressKind = 100 };
    // The result of a write or read job stopped by interruptTransfer(). A
    // write's finishing event then says how far it got: done = -1 when
    // nothing was erased or sent; otherwise done flash pages of total were
    // written, the first and last of them at page index data[1] and data[2],
    // and data[3] is true once the EEPROM had begun.
    enum { Interrupted = -2 };

    static constexpr int lockTimeoutMs = ::lockTimeoutMs;
    static constexpr int maxSendQueue = 4096;

    // How a job reports: progress, received text and its end.
    class ThreadEvent : public QEvent
    {
    public:
        static constexpr QEvent::Type eventType = QEvent::Type(QEvent::User + 100);

        explicit ThreadEvent(int kind);
        ThreadEvent(int kind, int result, const QString &message);

        int total = 0;
        int done = 0;
        QVariant data[4];
        int kind;
        bool finished = false;
        int result = 0;
        QString message;
    };

    explicit ComThread(QObject *parent = nullptr);
    ~ComThread() override;

    // Short operations, on the caller's thread. Each goes through one gate
    // (allowed): refused while a write or read job holds the link, before
    // a link is open, and where the method cannot do it.
    // Makes the connection's method (keeping the one made before when it is
    // the same) and opens its link.
    bool openPort(const Connection &connection);
    void closePort();
    bool isOpen() const;
    bool purge();
    // The device the next jobs and fuse operations work with; a copy is kept.
    void setDevice(const DeviceInfo &device);
    const DeviceInfo &device() const { return currentDevice; }
    QString lastErrorText() const;
    // The method the link was opened with (nullptr before the first open or
    // for an unknown mode); the link's path and rate of the last open.
    const MethodInfo *method() const;
    int mode() const { return synchMode; }
    QString portPath() const;
    int portRate() const;
    bool readBridgeVersion(int *version);
    bool programEnable();
    bool readSignature(QString *signature);
    // The device's fuse bytes by group (low, high, extended); groups the
    // device lacks are left as they are.
    bool readFuses(unsigned char fuses[3]);
    bool writeFuses(const unsigned char fuses[3]);
    bool readLockBits(unsigned char *value);
    bool writeLockBits(unsigned char value);
    // The device's calibration bytes, in order.
    bool readCalibration(QByteArray *bytes);
    // Chip Erase and its wait: flash, lock bits, and EEPROM unless EESAVE keeps it.
    bool chipErase();
    bool resetTarget(bool keepRunning);
    // Done with the chip for now: a programmer that holds it in programming
    // mode of its own accord (an STK500 board) lets it run.
    void leaveProgramming();
    bool readPins(int states[6]);
    bool setPinDirections(const int functions[4]);
    bool setPinLevels(const int states[4]);
    bool sendText(const QByteArray &bytes);

    // Jobs, run on the worker thread. A read job reads the whole memory, its
    // first length bytes, or (flash) the given stretches, such as the pages a
    // write has sent; it delivers the memory up to the end of the last
    // stretch, 0xFF where it did not read.
    // The write job sends, after Chip Erase, the flash pages that hold more
    // than 0xFF; without it (a boot loader), every page the image named.
    // EEPROM: the pages (or bytes, where the chip writes it a byte at a
    // time) the image named. An empty EEPROM image writes no EEPROM.
    bool startWrite(const MemoryImage &flash, const MemoryImage &eeprom);
    // Images that name every byte.
    bool startWrite(const QByteArray &flash, const QByteArray &eeprom);
    bool startReadFlash(int length = -1);
    bool startReadFlash(const MemoryStretches &stretches);
    bool startReadEeprom(int length = -1);
    bool startReadEeprom(const MemoryStretches &stretches);
    bool startMonitor();
    bool stopMonitor();

    bool isMonitorRunning() const { return monitorRunning; }
    // Asks the running write or read job to stop before its next page or
    // block (the chip is left between pages, never inside one); it finishes
    // with Interrupted. Any thread.
    void interruptTransfer() { interruptRequested = true; }
    // A write or read job holds the port (from its start until its end has
    // been handed on).
    bool isTransferRunning() const { return transferJob != 0; }

signals:
    // One report of the running job, on the ComThread's own thread.
    void jobEvent(const ComThread::ThreadEvent &event);

protected:
    bool event(QEvent *event) override;
    void run() override;
    // Opens over a line made elsewhere (a test's or the fuzzer's own), for a
    // method whose link is a serial port; the connection's port is not used.
    bool openLine(SerialLine *line, const Connection &connection);
    ProgrammingMethod *protocol() const { return methodImpl.get(); }

    int synchMode = 0;
    QString errorString;
    QMutex mutex;
    QByteArray sendQueue;
    std::atomic<bool> monitorRunning{false};
    std::atomic<bool> interruptRequested{false};
    // What the job works with, written only while no job runs.
    int jobType = 0;
    DeviceInfo jobDevice;
    MemoryStretches readStretches; // what a read job reads, in address order

private:
    bool fail(const char *key);
    // The gate of every short operation and job start: false, with the
    // reason, while a write or read job holds the link, before a link has
    // been opened with a known method, or where the method lacks need.
    bool allowed(std::initializer_list<Capability> need = {});
    // ok, keeping the method's reason when it is false.
    bool methodDid(bool ok);
    bool useMethod(int mode, int variant);
    bool startJob(int type, const MemoryStretches &stretches);
    // wait() for the job's run to return; what it touched is then this thread's.
    bool waitForJob();
    bool startTransfer(int type, const MemoryStretches &stretches);
    void post(ThreadEvent *event);
    void postProgress(int done, int total);
    void finish(int kind, int result, const QString &message);
    void writeImages();
    void finishInterruptedWrite(int pages, int total, int first, int last, bool eeprom);
    bool writeEepromBytes(const MemoryImage &image);
    void readMemory();
    void monitor();

    std::unique_ptr<ProgrammingMethod> methodImpl;
    DeviceInfo currentDevice;
    bool hasDevice = false;
    // The job in flight as the caller's thread sees it: set by its start,
    // cleared when its finishing event is handed on.
    int transferJob = 0;
    MemoryImage jobFlash;
    MemoryImage jobEeprom;
};

using ThreadEvent = ComThread::ThreadEvent;
