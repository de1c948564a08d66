#include "comthread.h"

#include "deviceinfo.h"
#include "serialport.h"
#include "timedlock.h"
#include "tsanannotations.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

ComThread::ThreadEvent::ThreadEvent(int kind) : QEvent(eventType), kind(kind) {}

ComThread::ThreadEvent::ThreadEvent(int kind, int result, const QString &message)
    : QEvent(eventType), kind(kind), finished(true), result(result), message(message)
{
}

ComThread::ComThread(QObject *parent) : QThread(parent), port(new SerialPort) {}

ComThread::~ComThread()
{
    // Destroying a running QThread aborts the program; let a job end first.
    monitorRunning = false;
    waitForJob();
    delete port;
}

bool ComThread::waitForJob()
{
    // QThread::wait() rests on Qt's own synchronisation, which
    // ThreadSanitizer cannot see: run() releases this when it returns.
    const bool ended = wait();
    tsanAcquire(this);
    return ended;
}

void ComThread::setDevice(const DeviceInfo *newDevice)
{
    device = newDevice;
}

QString ComThread::lastErrorText() const
{
    return errorString;
}

bool ComThread::canTransfer(bool flash) const
{
    if (!device)
        return false;
    const int pageSize = flash ? device->flashPageSize : device->eepromPageSize;
    const int pageCount = flash ? device->flashPageCount : device->eepromPageCount;
    // A page travels in one block together with its two frames; flash pages
    // are written a word at a time.
    return pageSize >= 1 && pageCount >= 0 && pageSize + 8 <= SerialPort::maxBlockBytes &&
           (!flash || pageSize % 2 == 0);
}

bool ComThread::startJob(QObject *newReceiver, int type, const QList<QVariant> &params,
                         const MemoryStretches &stretches)
{
    // A job started from the previous job's finishing event waits here for
    // that run to return; the members are then the GUI thread's alone.
    waitForJob();
    receiver = newReceiver;
    jobType = type;
    if (type == Monitor) {
        monitorRunning = true;
        TimedLock lock(mutex, lockTimeoutMs);
        sendQueue.clear();
        receivedData.clear();
    } else {
        jobParams = params;
        readStretches = stretches;
    }
    start(InheritPriority);
    return true;
}

bool ComThread::startTransfer(QObject *newReceiver, int type, const QList<QVariant> &params,
                              const MemoryStretches &stretches)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    const bool flashUsed = type != ReadEeprom;
    const bool eepromUsed = type == ReadEeprom || (type == Write && !params.value(1).toByteArray().isEmpty());
    if ((flashUsed && !canTransfer(true)) || (eepromUsed && !canTransfer(false)))
        return fail(QT_TR_NOOP("tr_err_baddevice"));
    if (type == Write)
        return startJob(newReceiver, type, params, {});

    // In address order, inside the memory, overlaps joined.
    const int size = type == ReadFlash ? device->flashSize() : device->eepromSize();
    MemoryStretches sorted = stretches;
    std::sort(sorted.begin(), sorted.end(),
              [](const MemoryStretch &a, const MemoryStretch &b) { return a.start < b.start; });
    MemoryStretches inside;
    for (const MemoryStretch &s : qAsConst(sorted)) {
        const int first = qMax(s.start, 0);
        const int end = s.length > size - first ? size : first + s.length;
        if (end <= first)
            continue;
        if (!inside.isEmpty() && first <= inside.last().end())
            inside.last().length = qMax(inside.last().end(), end) - inside.last().start;
        else
            inside.append({first, end - first});
    }
    return startJob(newReceiver, type, params, inside);
}

bool ComThread::startWrite(QObject *newReceiver, const QByteArray &flash, const QByteArray &eeprom)
{
    return startTransfer(newReceiver, Write, {QVariant(flash), QVariant(eeprom)}, {});
}

namespace {

MemoryStretches firstBytes(int length)
{
    return {{0, length < 0 ? std::numeric_limits<int>::max() : length}};
}

} // namespace

bool ComThread::startReadFlash(QObject *newReceiver, int length)
{
    return startTransfer(newReceiver, ReadFlash, {}, firstBytes(length));
}

bool ComThread::startReadFlash(QObject *newReceiver, const MemoryStretches &stretches)
{
    return startTransfer(newReceiver, ReadFlash, {}, stretches);
}

bool ComThread::startReadEeprom(QObject *newReceiver, int length)
{
    return startTransfer(newReceiver, ReadEeprom, {}, firstBytes(length));
}

void ComThread::run()
{
    switch (jobType) {
    case Write:
        if (synchMode == SynchMode::Async)
            writeAsync(jobParams.value(0).toByteArray(), jobParams.value(1).toByteArray());
        else if (synchMode == SynchMode::Spi)
            writeSpi(jobParams.value(0).toByteArray(), jobParams.value(1).toByteArray());
        break;
    case ReadFlash:
    case ReadEeprom:
        if (synchMode == SynchMode::Async)
            readAsync();
        else if (synchMode == SynchMode::Spi)
            readSpi();
        break;
    case Monitor:
        monitor();
        break;
    default:
        break;
    }
    tsanRelease(this);
}

void ComThread::post(ThreadEvent *event)
{
    tsanRelease(event); // the receiver acquires it when the event arrives
    QCoreApplication::postEvent(receiver, event);
}

void ComThread::postProgress(int done, int total)
{
    auto *event = new ThreadEvent(ProgressKind);
    event->done = done;
    event->total = total;
    post(event);
}

void ComThread::finish(int kind, int result, const QString &message)
{
    post(new ThreadEvent(kind, result, message));
}
