// SPDX-License-Identifier: GPL-3.0-or-later
#include "comthread.h"

#include "methodtable.h"
#include "programmingmethod.h"
#include "serialline.h"
#include "serialmethod.h"
#include "tsanannotations.h"

#include <QCoreApplication>

ComThread::ThreadEvent::ThreadEvent(int kind) : QEvent(eventType), kind(kind) {}

ComThread::ThreadEvent::ThreadEvent(int kind, int result, const QString &message)
    : QEvent(eventType), kind(kind), finished(true), result(result), message(message)
{
}

ComThread::ComThread(QObject *parent) : QThread(parent) {}

ComThread::~ComThread()
{
    // Destroying a running QThread aborts the program; let a job end first.
    monitorRunning = false;
    waitForJob();
    methodImpl.reset();
}

bool ComThread::waitForJob()
{
    // QThread::wait() rests on Qt's own synchronisation, which
    // ThreadSanitizer cannot see: run() releases this when it returns.
    const bool ended = wait();
    tsanAcquire(this);
    return ended;
}

bool ComThread::fail(const char *key)
{
    errorString = tr(key);
    return false;
}

QString ComThread::lastErrorText() const
{
    return errorString;
}

void ComThread::setDevice(const DeviceInfo &device)
{
    currentDevice = device;
    hasDevice = true;
}

const MethodInfo *ComThread::method() const
{
    return methodImpl ? &methodImpl->info() : nullptr;
}

QString ComThread::portPath() const
{
    return methodImpl ? methodImpl->linkName() : QString();
}

int ComThread::portRate() const
{
    return methodImpl ? methodImpl->linkRate() : 0;
}

bool ComThread::isOpen() const
{
    return methodImpl && methodImpl->isOpen();
}

bool ComThread::allowed(std::initializer_list<Capability> need)
{
    if (transferJob != 0)
        return fail(QT_TR_NOOP("tr_err_jobrunning"));
    if (!methodImpl || !methodImpl->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    for (Capability what : need) {
        if (!methodImpl->info().can.has(what)) {
            errorString = MethodTable::refusal(&methodImpl->info(), what);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The port and the method

bool ComThread::useMethod(int mode, int variant)
{
    synchMode = mode;
    if (methodImpl && methodImpl->info().mode == mode && methodImpl->info().variant == variant)
        return true;
    if (methodImpl)
        methodImpl->close();
    methodImpl.reset();
    const MethodInfo *row = MethodTable::find(mode, variant);
    if (row && row->create)
        methodImpl = row->create(*row, mutex);
    return methodImpl != nullptr;
}

bool ComThread::openPort(const Connection &connection)
{
    if (transferJob != 0 || monitorRunning)
        return fail(QT_TR_NOOP("tr_err_jobrunning"));
    if (!hasDevice)
        return fail(QT_TR_NOOP("tr_err_devnotselected"));
    if (!useMethod(connection.mode, connection.variant)) {
        errorString = QStringLiteral("Undefined General Error.");
        return false;
    }
    const bool wasOpen = methodImpl->isOpen();
    if (!methodImpl->open(connection))
        return methodDid(false);
    if (wasOpen)
        sendQueue.clear();
    return true;
}

bool ComThread::openLine(SerialLine *line, const Connection &connection)
{
    useMethod(connection.mode, connection.variant);
    auto *serial = dynamic_cast<SerialMethod *>(methodImpl.get());
    if (!serial) {
        delete line;
        return false;
    }
    serial->adoptLine(line, connection);
    return true;
}

void ComThread::closePort()
{
    // A job that still runs would find its link gone.
    monitorRunning = false;
    waitForJob();
    if (!methodImpl || !methodImpl->isOpen())
        return;
    methodImpl->leaveProgramming();
    sendQueue.clear();
    methodImpl->close();
}

bool ComThread::purge()
{
    if (!methodImpl || !methodImpl->purge()) {
        errorString = methodImpl ? methodImpl->lastErrorText() : tr("tr_err_ionotopend");
        return false;
    }
    sendQueue.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Short operations

bool ComThread::methodDid(bool ok)
{
    if (!ok)
        errorString = methodImpl->lastErrorText();
    return ok;
}

bool ComThread::readBridgeVersion(int *version)
{
    return allowed({Capability::BridgeVersion}) && methodDid(methodImpl->bridgeVersion(version));
}

bool ComThread::programEnable()
{
    return allowed() && methodDid(methodImpl->programEnable());
}

bool ComThread::readSignature(QString *signature)
{
    return allowed() && methodDid(methodImpl->readSignature(signature));
}

bool ComThread::readFuses(unsigned char fuses[3])
{
    return allowed({Capability::Fuses}) && methodDid(methodImpl->readFuses(currentDevice, fuses));
}

bool ComThread::writeFuses(const unsigned char fuses[3])
{
    return allowed({Capability::Fuses}) && methodDid(methodImpl->writeFuses(currentDevice, fuses));
}

bool ComThread::readLockBits(unsigned char *value)
{
    return allowed({Capability::Fuses}) && methodDid(methodImpl->readLockBits(value));
}

bool ComThread::writeLockBits(unsigned char value)
{
    return allowed({Capability::Fuses}) && methodDid(methodImpl->writeLockBits(value));
}

bool ComThread::readCalibration(QByteArray *bytes)
{
    if (!allowed({Capability::Fuses}))
        return false;
    QByteArray read;
    for (int index = 0; index < currentDevice.calibrationBytes; ++index) {
        unsigned char value = 0;
        if (!methodDid(methodImpl->readCalibration(index, &value)))
            return false;
        read.append(char(value));
    }
    *bytes = read;
    return true;
}

bool ComThread::chipErase()
{
    if (!allowed({Capability::ChipErase}) || !methodDid(methodImpl->chipErase()))
        return false;
    QThread::msleep(currentDevice.eraseWaitMs);
    return true;
}

bool ComThread::resetTarget(bool keepRunning)
{
    return allowed({Capability::TargetControl}) && methodDid(methodImpl->resetTarget(keepRunning));
}

void ComThread::leaveProgramming()
{
    if (allowed())
        methodImpl->leaveProgramming();
}

bool ComThread::readPins(int states[6])
{
    for (int k = 0; k < 6; ++k)
        states[k] = PinState::Low;
    return allowed() && methodDid(methodImpl->readPins(states));
}

bool ComThread::setPinDirections(const int functions[4])
{
    return allowed({Capability::Pins}) && methodDid(methodImpl->setPinDirections(functions));
}

bool ComThread::setPinLevels(const int states[4])
{
    return allowed({Capability::Pins}) && methodDid(methodImpl->setPinLevels(states));
}

bool ComThread::sendText(const QByteArray &bytes)
{
    if (!monitorRunning)
        return fail(QT_TR_NOOP("tr_err_targetnotrunning"));
    TimedLock lock(mutex, lockTimeoutMs);
    if (!lock.locked)
        return fail(QT_TR_NOOP("tr_err_portbusy"));
    if (sendQueue.size() + bytes.size() > maxSendQueue)
        return fail(QT_TR_NOOP("tr_err_sendqueuefull"));
    sendQueue.append(bytes);
    return true;
}

// ---------------------------------------------------------------------------
// Jobs

bool ComThread::startJob(int type, const MemoryStretches &stretches)
{
    // A job started from the previous job's finishing event waits here for
    // that run to return; the members are then this thread's alone.
    waitForJob();
    jobType = type;
    jobDevice = currentDevice;
    if (type == Monitor) {
        monitorRunning = true;
        TimedLock lock(mutex, lockTimeoutMs);
        sendQueue.clear();
    } else {
        transferJob = type;
        readStretches = stretches;
        methodImpl->beginJob(jobDevice);
        interruptRequested = false;
    }
    start(InheritPriority);
    return true;
}

bool ComThread::startTransfer(int type, const MemoryStretches &stretches)
{
    const bool eepromUsed = type == ReadEeprom || (type == Write && !jobEeprom.isEmpty());
    if (!allowed(eepromUsed ? std::initializer_list<Capability>{Capability::Eeprom}
                            : std::initializer_list<Capability>{}))
        return false;
    if (monitorRunning)
        return fail(QT_TR_NOOP("tr_err_targetrunning"));
    const bool flashUsed = type != ReadEeprom;
    const DeviceInfo &device = currentDevice;
    if ((flashUsed && !methodImpl->canTransferPage(true, device.flashPageSize)) ||
        (eepromUsed && !methodImpl->canTransferPage(false, device.eepromPageSize)) ||
        device.flashPageCount < 0 || device.eepromPageCount < 0)
        return fail(QT_TR_NOOP("tr_err_baddevice"));
    if (type == Write)
        return startJob(type, {});

    const int size = type == ReadFlash ? device.flashSize() : device.eepromSize();
    return startJob(type, clippedStretches(stretches, size));
}

bool ComThread::startWrite(const MemoryImage &flash, const MemoryImage &eeprom)
{
    // The images become the job's: a job that holds the port is refused
    // first, one that is about to end is waited for.
    if (transferJob != 0 || monitorRunning)
        return startTransfer(Write, {});
    waitForJob();
    jobFlash = flash;
    jobEeprom = eeprom;
    return startTransfer(Write, {});
}

bool ComThread::startWrite(const QByteArray &flash, const QByteArray &eeprom)
{
    return startWrite(MemoryImage::whole(flash), MemoryImage::whole(eeprom));
}

namespace {

MemoryStretches firstBytes(int length)
{
    return {{0, length < 0 ? std::numeric_limits<int>::max() : length}};
}

} // namespace

bool ComThread::startReadFlash(int length)
{
    return startTransfer(ReadFlash, firstBytes(length));
}

bool ComThread::startReadFlash(const MemoryStretches &stretches)
{
    return startTransfer(ReadFlash, stretches);
}

bool ComThread::startReadEeprom(int length)
{
    return startTransfer(ReadEeprom, firstBytes(length));
}

bool ComThread::startReadEeprom(const MemoryStretches &stretches)
{
    return startTransfer(ReadEeprom, stretches);
}

bool ComThread::startMonitor()
{
    if (!allowed({Capability::Monitor}) || !methodDid(methodImpl->startTarget()))
        return false;
    return startJob(Monitor, {});
}

bool ComThread::stopMonitor()
{
    monitorRunning = false;
    return waitForJob();
}

void ComThread::run()
{
    switch (jobType) {
    case Write:
        writeImages();
        break;
    case ReadFlash:
    case ReadEeprom:
        readMemory();
        break;
    case Monitor:
        monitor();
        break;
    default:
        break;
    }
    tsanRelease(this);
}

bool ComThread::event(QEvent *e)
{
    if (e->type() != ThreadEvent::eventType)
        return QThread::event(e);
    auto *report = static_cast<ThreadEvent *>(e);
    tsanAcquire(report); // the worker released it when posting
    if (report->finished && report->kind == transferJob)
        transferJob = 0;
    emit jobEvent(*report);
    return true;
}

void ComThread::post(ThreadEvent *event)
{
    tsanRelease(event); // event() acquires it when the event arrives
    QCoreApplication::postEvent(this, event);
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
