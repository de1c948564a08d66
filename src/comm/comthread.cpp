// SPDX-License-Identifier: GPL-3.0-or-later
#include "comthread.h"

#include "methodtable.h"
#include "programmingmethod.h"
#include "serialport.h"
#include "tsanannotations.h"

#include <QCoreApplication>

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
    methodImpl.reset();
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

bool ComThread::fail(const char *key)
{
    errorString = tr(key);
    return false;
}

QString ComThread::errorText()
{
    return serialErrorText(*port);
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
    return QString::fromLocal8Bit(port->name);
}

int ComThread::portRate() const
{
    return port->baudRate;
}

bool ComThread::isOpen() const
{
    return port->isOpen();
}

bool ComThread::refuseShortOperation()
{
    if (transferJob != 0)
        return !fail(QT_TR_NOOP("tr_err_jobrunning"));
    if (!methodImpl) {
        errorString = QStringLiteral("Undefined General Error.");
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The port and the method

bool ComThread::useMethod(int mode, int variant)
{
    synchMode = mode;
    if (!methodImpl || methodImpl->info().mode != mode || methodImpl->info().variant != variant)
        methodImpl.reset(ProgrammingMethod::create(mode, *port, mutex, variant));
    return methodImpl != nullptr;
}

bool ComThread::openPort(const QString &portName, int baudRate, int mode, int spiDelayUs, int variant)
{
    if (transferJob != 0 || monitorRunning)
        return fail(QT_TR_NOOP("tr_err_jobrunning"));
    if (!hasDevice)
        return fail(QT_TR_NOOP("tr_err_devnotselected"));
    useMethod(mode, variant);
    port->spiDelay = spiDelayUs;
    if (port->isOpen()) {
        purge();
        return true;
    }
    const SerialPort::OpenOptions options =
        methodImpl ? methodImpl->openOptions() : SerialPort::OpenOptions();
    if (port->open(portName.toLatin1().constData(), baudRate, options)) {
        if (methodImpl)
            methodImpl->portOpened();
        return true;
    }
    errorString = errorText();
    return false;
}

bool ComThread::openLine(SerialLine *line, int baudRate, int mode, int variant)
{
    useMethod(mode, variant);
    port->adopt(line, baudRate);
    return true;
}

void ComThread::closePort()
{
    // A job that still runs would find its port gone.
    monitorRunning = false;
    waitForJob();
    if (methodImpl && port->isOpen())
        methodImpl->leaveProgramming();
    purge();
    port->close();
}

bool ComThread::purge()
{
    if (!port->purge()) {
        errorString = errorText();
        return false;
    }
    sendQueue.clear();
    if (methodImpl)
        methodImpl->clear();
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
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->bridgeVersion(version));
}

bool ComThread::programEnable()
{
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->programEnable());
}

bool ComThread::readSignature(QString *signature)
{
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->readSignature(signature));
}

bool ComThread::readFuses(QByteArray *fuses)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    // The bytes the chip does not have keep what the caller gave (0xFF where
    // it gave nothing).
    QByteArray values = fuses->leftJustified(currentDevice.fuseByteCount(), char(0xFF), true);
    if (!methodDid(methodImpl->readFuses(currentDevice, reinterpret_cast<unsigned char *>(values.data()))))
        return false;
    *fuses = values;
    return true;
}

bool ComThread::writeFuses(const QByteArray &fuses)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    const QByteArray values = fuses.leftJustified(currentDevice.fuseByteCount(), char(0xFF), true);
    return methodDid(
        methodImpl->writeFuses(currentDevice, reinterpret_cast<const unsigned char *>(values.constData())));
}

bool ComThread::readLockBits(unsigned char *value)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->readLockBits(value));
}

bool ComThread::writeLockBits(unsigned char value)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->writeLockBits(value));
}

bool ComThread::readCalibration(QByteArray *bytes)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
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
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    if (!methodDid(methodImpl->chipErase()))
        return false;
    QThread::msleep(currentDevice.eraseWaitMs);
    return true;
}

bool ComThread::resetTarget(bool keepRunning)
{
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->resetTarget(keepRunning));
}

void ComThread::leaveProgramming()
{
    if (port->isOpen() && !refuseShortOperation())
        methodImpl->leaveProgramming();
}

bool ComThread::readPins(int states[6])
{
    for (int k = 0; k < 6; ++k)
        states[k] = PinState::Low;
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->readPins(states));
}

bool ComThread::setPinDirections(const int functions[4])
{
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->setPinDirections(functions));
}

bool ComThread::setPinLevels(const int states[4])
{
    if (refuseShortOperation())
        return false;
    return methodDid(methodImpl->setPinLevels(states));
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
        methodImpl->setExtendedAddressing(ProgrammingMethod::needsExtendedAddress(jobDevice));
        interruptRequested = false;
    }
    start(InheritPriority);
    return true;
}

bool ComThread::startTransfer(int type, const MemoryStretches &stretches)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    if (monitorRunning)
        return fail(QT_TR_NOOP("tr_err_targetrunning"));
    const bool flashUsed = type != ReadEeprom;
    const bool eepromUsed = type == ReadEeprom || (type == Write && !jobEeprom.isEmpty());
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
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    if (refuseShortOperation())
        return false;
    if (!methodImpl->info().can.monitor)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    if (!methodDid(methodImpl->startTarget()))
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
