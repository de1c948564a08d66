#pragma once

#include "kiplo.h"
#include "memorystretch.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>

class SerialPort;
struct DeviceInfo;

// The single owner of the serial link. Its short operations run on the
// caller's (GUI) thread; its jobs (write, read flash, read EEPROM, monitor) run
// in run() on its own thread, one job per start, and report only by posting
// ThreadEvents to the receiver given at the start.
//
// Threads. `mutex`, always taken with the lockTimeoutMs limit, guards each
// exchange on the port (a write and the reading of its reply, with the
// port's error code it may leave) and the buffers sendQueue, receivedData and
// replyData. Two kinds of access go without it, each safe for its own reason:
// - The transfer jobs send their page blocks and read their raw block data
//   unlocked: while a write or read job runs the window disables everything
//   that would use the port and skips its pin polling, so the port is the
//   job's alone. Their one-frame commands still take the mutex.
// - receiver, jobType, jobParams, readStretches and device are written by the
//   caller only while no job runs (startJob waits for the previous run
//   first; the window keeps the device selector disabled during transfers),
//   and QThread::start publishes them to the worker.
// monitorRunning is atomic: the caller clears it, the monitor job reads it at
// each pass. SerialPort::lineFailed is atomic: either thread may find the line
// dead, the monitor job looks at it after each pass. errorString and synchMode
// belong to the caller's thread; jobs report only through their events.
class ComThread : public QThread
{
    Q_OBJECT

public:
    enum JobType { Write = 1, ReadFlash = 2, ReadEeprom = 3, Monitor = 5 };
    enum { ProgressKind = 100 };

    static constexpr int lockTimeoutMs = 3000;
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

    // Short operations, on the caller's thread.
    bool openPort(const QString &portName, int baudRate, int mode, int spiDelayUs);
    void closePort();
    bool purge();
    void setDevice(const DeviceInfo *device);
    QString lastErrorText() const;
    bool readBridgeVersion(int *version);
    bool programEnable();
    bool readSignature(QString *signature);
    bool readFuses(unsigned char fuses[3]);
    bool writeFuses(const unsigned char fuses[3]);
    bool resetTarget(bool keepRunning);
    bool readPins(int states[6]);
    bool setPinDirections(const int functions[4]);
    bool setPinLevels(const int states[4]);
    bool sendText(const QByteArray &bytes);

    // Jobs, run on the worker thread. A read job reads the whole memory, its
    // first length bytes, or (flash) the given stretches, such as the pages a
    // write has sent; it delivers the memory up to the end of the last
    // stretch, 0xFF where it did not read.
    bool startWrite(QObject *receiver, const QByteArray &flash, const QByteArray &eeprom);
    bool startReadFlash(QObject *receiver, int length = -1);
    bool startReadFlash(QObject *receiver, const MemoryStretches &stretches);
    bool startReadEeprom(QObject *receiver, int length = -1);
    bool startMonitor(QObject *receiver);
    bool stopMonitor();

    bool isMonitorRunning() const { return monitorRunning; }

protected:
    void run() override;
    void writeAsync(const QByteArray &flash, const QByteArray &eeprom);
    void writeSpi(const QByteArray &flash, const QByteArray &eeprom);
    void readAsync();
    void readSpi();
    void monitor();
    void postProgress(int done, int total);

    // The bridge protocol.
    bool sendCommand(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                     unsigned char b3);
    QByteArray readReply(int length, bool raw);
    QByteArray collectReceived();
    QString errorText();

private:
    enum class Exchange { Done, Busy, SendFailed, NoReply };
    Exchange exchange(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                      unsigned char b3);
    Exchange exchangeLocked(unsigned char *reply, const unsigned char frame[4]);
    bool fail(const char *key);
    bool failExchange(Exchange result);
    bool startJob(QObject *receiver, int type, const QList<QVariant> &params,
                  const MemoryStretches &stretches);
    // wait() for the job's run to return; what it touched is then this thread's.
    bool waitForJob();
    bool canTransfer(bool flash) const;
    bool startTransfer(QObject *receiver, int type, const QList<QVariant> &params,
                       const MemoryStretches &stretches);
    void post(ThreadEvent *event);
    void finish(int kind, int result, const QString &message);
    void writeImages(const QByteArray &flash, const QByteArray &eeprom);
    bool writePage(bool flash, int offset, const char *bytes, int size);
    enum class BlockRead { Done, Stray, Missing, LineFailed };
    BlockRead readBlock(unsigned char command, int address, int size, QByteArray *data);
    void resynchronise();
    QByteArray unreadMemory() const;
    void finishRead(int kind, int result, const QByteArray &data);
    bool sendQueuedText(const QByteArray &text);

protected:
    std::atomic<bool> monitorRunning{false};
    QObject *receiver = nullptr;
    const DeviceInfo *device = nullptr;
    QList<QVariant> jobParams;
    MemoryStretches readStretches; // what a read job reads, in address order
    int jobType = 0;

public:
    // Read by the window for its reports (mode in use, port path and rate).
    SerialPort *port;
    int synchMode = 0;

protected:
    QString errorString;
    QMutex mutex;
    QByteArray sendQueue;
    QByteArray receivedData;
    QByteArray replyData;
};

using ThreadEvent = ComThread::ThreadEvent;
