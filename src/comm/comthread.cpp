#include "comthread.h"

#include "deviceinfo.h"
#include "serialport.h"
#include "tsanannotations.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The mutex taken with the 3000 ms limit and released at the end of the scope.
class TimedLock
{
public:
    explicit TimedLock(QMutex &mutex) : mutex(mutex), locked(mutex.tryLock(ComThread::lockTimeoutMs))
    {
        if (locked)
            tsanAcquire(&mutex);
    }
    ~TimedLock()
    {
        if (locked) {
            tsanRelease(&mutex);
            mutex.unlock();
        }
    }
    TimedLock(const TimedLock &) = delete;
    TimedLock &operator=(const TimedLock &) = delete;

    QMutex &mutex;
    const bool locked;
};

// QThread::wait() is built on Qt's own synchronisation, which
// ThreadSanitizer cannot see: run() releases the thread when it returns, and
// the waiter acquires it, so what the job touched is the waiter's again.
bool waitForRun(ComThread *thread)
{
    const bool ended = thread->wait();
    tsanAcquire(thread);
    return ended;
}

constexpr unsigned char bridge = 0xFF;
constexpr unsigned char cmdSetTargetState = 0x06;
constexpr unsigned char cmdSetPinLevels = 0x0A;
constexpr unsigned char cmdSetPinDirections = 0x0C;
constexpr unsigned char cmdReadPins = 0x0E;
constexpr unsigned char cmdBridgeVersion = 0x14;
constexpr unsigned char cmdSetBlockSize = 0xCE;
constexpr unsigned char cmdSendChar = 0xF1;
// Asking again for a block (or the block size) whose reply was out of place.
constexpr int blockTries = 3;
constexpr unsigned char cmdReceivedChar = 0xF2;

struct ErrorKey {
    int code;
    const char *key;
};
const ErrorKey serialErrorKeys[] = {
    {IoErrPort, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_port")},
    {IoErrBuffer, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_buffer")},
    {IoErrPin, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_pin")},
    {IoErrSend, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_send")},
    {IoErrReceive, QT_TRANSLATE_NOOP("ComThread", "tr_ioerr_receive")},
};

} // namespace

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
    waitForRun(this);
    delete port;
}

// ---------------------------------------------------------------------------
// The bridge protocol

ComThread::Exchange ComThread::exchangeLocked(unsigned char *reply, const unsigned char frame[4])
{
    if (synchMode == Async) {
        if (!port->writeBlock(frame, 4))
            return Exchange::SendFailed;
        const QByteArray answer = readReply(4, false);
        if (answer.size() != 4)
            return Exchange::NoReply;
        if (reply)
            std::memcpy(reply, answer.constData(), 4);
        return Exchange::Done;
    }
    if (synchMode == Spi)
        return port->spiTransfer(reply, frame[0], frame[1], frame[2], frame[3]) ? Exchange::Done
                                                                                : Exchange::SendFailed;
    return Exchange::SendFailed;
}

ComThread::Exchange ComThread::exchange(unsigned char *reply, unsigned char b0, unsigned char b1,
                                        unsigned char b2, unsigned char b3)
{
    TimedLock lock(mutex);
    if (!lock.locked)
        return Exchange::Busy;
    const unsigned char frame[4] = {b0, b1, b2, b3};
    return exchangeLocked(reply, frame);
}

bool ComThread::sendCommand(unsigned char *reply, unsigned char b0, unsigned char b1, unsigned char b2,
                            unsigned char b3)
{
    return exchange(reply, b0, b1, b2, b3) == Exchange::Done;
}

QByteArray ComThread::readReply(int length, bool raw)
{
    const int missingFrames = replyData.size() < length ? (length - replyData.size()) / 4 : 0;
    unsigned char frame[4];
    for (int got = 0; got < missingFrames;) {
        if (port->read(frame, 4) != 4)
            break;
        if (!raw && frame[0] == bridge && frame[1] == cmdReceivedChar) {
            receivedData.append(char(frame[2]));
            continue;
        }
        replyData.append(reinterpret_cast<const char *>(frame), 4);
        ++got;
    }
    if (replyData.size() < length)
        return QByteArray();
    const QByteArray answer = replyData.left(length);
    replyData.remove(0, length);
    return answer;
}

QByteArray ComThread::collectReceived()
{
    unsigned char frame[4];
    while (port->read(frame, 4) == 4) {
        if (frame[0] == bridge && frame[1] == cmdReceivedChar)
            receivedData.append(char(frame[2]));
        else
            replyData = QByteArray(reinterpret_cast<const char *>(frame), 4);
    }
    // Every byte the target sent is handed on, zero bytes included: the pipe
    // carries the target's bytes unchanged.
    QByteArray text;
    text.swap(receivedData);
    return text;
}

QString ComThread::errorText()
{
    const int code = port->lastError;
    const QString system = QString::fromLocal8Bit(port->systemErrorText().c_str());
    const QString group = QString::fromLocal8Bit(port->accessGroup().c_str());
    port->lastError = 0;
    port->systemError = 0;
    for (const ErrorKey &e : serialErrorKeys) {
        if (e.code != code)
            continue;
        QString text =
            tr(e.key) + QStringLiteral(" %1 %2bps")
                            .arg(QString::fromLocal8Bit(port->name), QString::number(port->baudRate));
        // The system's reason tells a missing device from a forbidden one.
        if (!system.isEmpty())
            text += QStringLiteral(": ") + system;
        if (!group.isEmpty())
            text += QLatin1Char('\n') + tr("tr_err_accessgroup").arg(group);
        return text;
    }
    return QStringLiteral("Undefined General Error.");
}

bool ComThread::fail(const char *key)
{
    errorString = tr(key);
    return false;
}

bool ComThread::failExchange(Exchange result)
{
    if (result == Exchange::Busy)
        return fail(QT_TR_NOOP("tr_err_portbusy"));
    errorString = errorText();
    return false;
}

// ---------------------------------------------------------------------------
// Short operations

bool ComThread::openPort(const QString &portName, int baudRate, int mode, int spiDelayUs)
{
    if (!device)
        return fail(QT_TR_NOOP("tr_err_devnotselected"));
    synchMode = mode;
    port->spiDelay = spiDelayUs;
    if (port->isOpen()) {
        port->purge();
        return true;
    }
    if (port->open(portName.toLatin1().constData(), baudRate))
        return true;
    errorString = errorText();
    return false;
}

void ComThread::closePort()
{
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
    receivedData.clear();
    replyData.clear();
    return true;
}

void ComThread::setDevice(const DeviceInfo *newDevice)
{
    device = newDevice;
}

QString ComThread::lastErrorText() const
{
    return errorString;
}

bool ComThread::readBridgeVersion(int *version)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
    unsigned char reply[4] = {};
    sendCommand(reply, bridge, cmdBridgeVersion, 0, 0);
    if (reply[0] != bridge || reply[1] != cmdBridgeVersion)
        return fail(QT_TR_NOOP("tr_err_br_responce"));
    *version = reply[2];
    return true;
}

bool ComThread::programEnable()
{
    unsigned char reply[4] = {};
    sendCommand(reply, 0xAC, 0x53, 0x00, 0x00);
    if (reply[2] == 0x53)
        return true;
    errorString = tr("tr_err_setprg_enabled") +
                  QString::asprintf(" %02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]);
    return false;
}

bool ComThread::readSignature(QString *signature)
{
    // A byte whose exchange failed is not a reading: the whole signature fails.
    unsigned char reply[4] = {};
    QString text;
    for (unsigned char i = 0; i < 3; ++i) {
        const Exchange result = exchange(reply, 0x30, 0x00, i, 0x00);
        if (result != Exchange::Done)
            return failExchange(result);
        text += QString::asprintf("%02X", reply[3]);
    }
    *signature += text;
    return true;
}

bool ComThread::readFuses(unsigned char fuses[3])
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    static const unsigned char instructions[3][2] = {{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}};
    unsigned char values[3];
    for (int i = 0; i < 3; ++i) {
        unsigned char reply[4] = {};
        const Exchange result = exchange(reply, instructions[i][0], instructions[i][1], 0x00, 0x00);
        if (result != Exchange::Done)
            return failExchange(result);
        values[i] = reply[3];
    }
    std::memcpy(fuses, values, 3);
    return true;
}

bool ComThread::writeFuses(const unsigned char fuses[3])
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    static const unsigned char selectors[3] = {0xA0, 0xA8, 0xA4};
    for (int i = 0; i < 3; ++i) {
        const Exchange result = exchange(nullptr, 0xAC, selectors[i], 0x00, fuses[i]);
        if (result != Exchange::Done)
            return failExchange(result);
    }
    return true;
}

bool ComThread::resetTarget(bool keepRunning)
{
    if (synchMode != Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    if (keepRunning) {
        sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
        if (sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0))
            return true;
        errorString = errorText();
        return false;
    }
    sendCommand(nullptr, bridge, cmdSetTargetState, 3, 0);
    sendCommand(nullptr, bridge, cmdSetTargetState, 2, 0);
    if (programEnable())
        return true;
    // A serial failure explains the refusal better; without one the text of
    // Programming Enable (with the four reply bytes) stays.
    if (port->lastError != 0)
        errorString = errorText();
    return false;
}

bool ComThread::readPins(int states[6])
{
    for (int k = 0; k < 6; ++k)
        states[k] = Low;
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    int cts = 0;
    int dsr = 0;
    if (!port->modemStatus(&cts, &dsr, nullptr, nullptr)) {
        errorString = errorText();
        return false;
    }
    if (dsr)
        states[4] = High;
    if (cts)
        states[5] = High;
    if (synchMode == Spi)
        return true;
    unsigned char reply[4] = {};
    const Exchange result = exchange(reply, bridge, cmdReadPins, 0, 0);
    if (result != Exchange::Done)
        return failExchange(result);
    for (int k = 0; k < 4; ++k) {
        if (reply[2] & (1u << k))
            states[k] = High;
    }
    return true;
}

bool ComThread::setPinDirections(const int functions[4])
{
    if (synchMode != Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (functions[k] == Momentary || functions[k] == Alternate)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinDirections, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

bool ComThread::setPinLevels(const int states[4])
{
    if (synchMode != Async)
        return fail(QT_TR_NOOP("tr_err_spinotsupported"));
    unsigned char mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (states[k] == High || states[k] == PullUp)
            mask |= 1u << k;
    }
    const Exchange result = exchange(nullptr, bridge, cmdSetPinLevels, mask, 0);
    return result == Exchange::Done || failExchange(result);
}

bool ComThread::sendText(const QByteArray &bytes)
{
    if (!monitorRunning)
        return fail(QT_TR_NOOP("tr_err_targetnotrunning"));
    TimedLock lock(mutex);
    if (!lock.locked)
        return fail(QT_TR_NOOP("tr_err_portbusy"));
    if (sendQueue.size() + bytes.size() > maxSendQueue)
        return fail(QT_TR_NOOP("tr_err_sendqueuefull"));
    sendQueue.append(bytes);
    return true;
}

// ---------------------------------------------------------------------------
// Jobs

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
    waitForRun(this);
    receiver = newReceiver;
    jobType = type;
    if (type == Monitor) {
        monitorRunning = true;
        TimedLock lock(mutex);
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

bool ComThread::startMonitor(QObject *newReceiver)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    sendCommand(nullptr, bridge, cmdSetTargetState, 1, 0);
    return startJob(newReceiver, Monitor, {}, {});
}

bool ComThread::stopMonitor()
{
    monitorRunning = false;
    return waitForRun(this);
}

void ComThread::run()
{
    switch (jobType) {
    case Write:
        if (synchMode == Async)
            writeAsync(jobParams.value(0).toByteArray(), jobParams.value(1).toByteArray());
        else if (synchMode == Spi)
            writeSpi(jobParams.value(0).toByteArray(), jobParams.value(1).toByteArray());
        break;
    case ReadFlash:
    case ReadEeprom:
        if (synchMode == Async)
            readAsync();
        else if (synchMode == Spi)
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

namespace {

QByteArray padded(QByteArray image, int pageSize)
{
    const int remainder = image.size() % pageSize;
    if (remainder != 0)
        image.append(pageSize - remainder, char(0xFF));
    return image;
}

unsigned char high(int value)
{
    return static_cast<unsigned char>(value >> 8);
}

unsigned char low(int value)
{
    return static_cast<unsigned char>(value);
}

} // namespace

bool ComThread::writePage(bool flash, int offset, const char *bytes, int size)
{
    const int address = flash ? offset / 2 : offset; // flash counts words
    const unsigned char commit = flash ? 0x4C : 0xC2;
    if (synchMode == Async) {
        // One block: the load frame, the page's bytes, the commit instruction.
        unsigned char block[SerialPort::maxBlockBytes];
        const unsigned char load[4] = {bridge, static_cast<unsigned char>(flash ? 0xC0 : 0xC2), 0, 0};
        std::memcpy(block, load, 4);
        std::memcpy(block + 4, bytes, size_t(size));
        const unsigned char instruction[4] = {commit, high(address), low(address), 0};
        std::memcpy(block + 4 + size, instruction, 4);
        if (!port->writeBlock(block, size + 8))
            return false;
        readReply(8, false); // the bridge's page replies carry nothing to check
        return true;
    }
    // Results of the loads are not examined; only a failing line ends the job.
    auto send = [this](unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
        return exchange(nullptr, b0, b1, b2, b3) != Exchange::SendFailed;
    };
    const auto *page = reinterpret_cast<const unsigned char *>(bytes);
    for (int k = 0; k < size; ++k) {
        // Flash pages are loaded a word at a time, low byte (40) then high
        // byte (48); EEPROM pages a byte at a time (C1).
        const bool loaded = flash ? send(k % 2 ? 0x48 : 0x40, 0x00, low(k / 2), page[k])
                                  : send(0xC1, high(k), low(k), page[k]);
        if (!loaded)
            return false;
    }
    return send(commit, high(address), low(address), 0x00);
}

void ComThread::writeAsync(const QByteArray &flashImage, const QByteArray &eepromImage)
{
    post(new ThreadEvent(Write));
    writeImages(flashImage, eepromImage);
}

void ComThread::writeSpi(const QByteArray &flashImage, const QByteArray &eepromImage)
{
    writeImages(flashImage, eepromImage);
}

void ComThread::writeImages(const QByteArray &flashImage, const QByteArray &eepromImage)
{
    const int kind = Write;
    const bool async = synchMode == Async;
    if (!sendCommand(nullptr, 0xAC, 0x80, 0x00, 0x00))
        return finish(kind, -1, errorText());
    QThread::msleep(9);

    for (const bool flash : {true, false}) {
        if (!flash && eepromImage.isEmpty())
            break;
        const int pageSize = flash ? device->flashPageSize : device->eepromPageSize;
        const QByteArray image = padded(flash ? flashImage : eepromImage, pageSize);
        // After Chip Erase a flash page of 0xFF alone is already as it should
        // be. The EEPROM may have been kept through the erase (EESAVE), so all
        // of its pages are written.
        const MemoryStretches pages =
            flash ? pagesToWrite(image, pageSize) : MemoryStretches{{0, image.size()}};
        if (async &&
            exchange(nullptr, bridge, cmdSetBlockSize, high(pageSize), low(pageSize)) == Exchange::SendFailed)
            return finish(kind, -1, errorText());
        postProgress(0, image.size());
        for (const MemoryStretch &stretch : pages) {
            for (int offset = stretch.start; offset < stretch.end(); offset += pageSize) {
                if (!writePage(flash, offset, image.constData() + offset, pageSize))
                    return finish(kind, -1, errorText());
                QThread::msleep(5);
                // Asynchronously the bytes sent so far, over SPI where the page started.
                postProgress(async ? offset + pageSize : offset, image.size());
            }
        }
        postProgress(image.size(), image.size());
    }
    finish(kind, 0, QString());
}

QByteArray ComThread::unreadMemory() const
{
    // Addresses outside the stretches read as erased.
    return QByteArray(readStretches.isEmpty() ? 0 : readStretches.last().end(), char(0xFF));
}

void ComThread::finishRead(int kind, int result, const QByteArray &data)
{
    auto *event = new ThreadEvent(kind, result, QString());
    event->data[0] = data;
    post(event);
}

void ComThread::resynchronise()
{
    // Whatever is on its way is read and dropped until the line falls silent
    // (a bounded amount, should it never); the next command starts afresh.
    TimedLock lock(mutex);
    port->purge();
    unsigned char scrap[256];
    for (int i = 0; i < 16 && port->read(scrap, sizeof scrap) == int(sizeof scrap); ++i) {
    }
    port->purge();
    replyData.clear();
    port->lastError = 0;
}

ComThread::BlockRead ComThread::readBlock(unsigned char command, int address, int size, QByteArray *data)
{
    // Nothing is due before the command's reply: a byte already waiting has
    // come from nowhere and would shift everything after it.
    if (port->bytesWaiting() > 0)
        return BlockRead::Stray;
    unsigned char reply[4] = {};
    if (exchange(reply, bridge, command, high(address), low(address)) != Exchange::Done)
        return port->lineFailed ? BlockRead::LineFailed : BlockRead::Missing;
    if (reply[0] != bridge || reply[1] != command)
        return BlockRead::Stray;
    *data = readReply(size, true);
    if (data->size() != size)
        return port->lineFailed ? BlockRead::LineFailed : BlockRead::Missing;
    return BlockRead::Done;
}

void ComThread::readAsync()
{
    const int kind = jobType;
    const bool flash = kind == ReadFlash;
    const int block = flash ? 256 : 128;
    const unsigned char command = flash ? 0xC1 : 0xC3;
    const int total = stretchBytes(readStretches);
    QByteArray result = unreadMemory();

    // What an earlier command left on the line must not shift this read.
    {
        TimedLock lock(mutex);
        port->purge();
        replyData.clear();
    }
    for (int failures = 0;;) {
        unsigned char reply[4] = {};
        const Exchange setSize = exchange(reply, bridge, cmdSetBlockSize, high(block), low(block));
        if (setSize == Exchange::Done && reply[1] == cmdSetBlockSize)
            break;
        if (port->lineFailed || ++failures == blockTries)
            return finish(kind, -1, setSize == Exchange::Done ? tr("tr_err_br_responce") : errorText());
        resynchronise();
    }
    postProgress(0, total);

    // The blocks that hold the stretches, and how many of the asked bytes
    // each brings.
    QVector<int> offsets;
    QVector<int> asked;
    for (const MemoryStretch &s : qAsConst(readStretches)) {
        for (int offset = s.start / block * block; offset < s.end(); offset += block) {
            const int overlap = qMin(offset + block, s.end()) - qMax(offset, s.start);
            if (!offsets.isEmpty() && offsets.last() == offset) {
                asked.last() += overlap;
            } else {
                offsets << offset;
                asked << overlap;
            }
        }
    }
    QVector<int> failures(offsets.size(), 0);
    int done = 0;
    for (int k = 0; k < offsets.size();) {
        QByteArray data;
        const BlockRead outcome = readBlock(command, flash ? offsets[k] / 2 : offsets[k], block, &data);
        if (outcome == BlockRead::Done) {
            const int keep = qMin(block, result.size() - offsets[k]);
            result.replace(offsets[k], keep, data.constData(), keep);
            done += asked[k];
            postProgress(qMin(done, total), total);
            ++k;
            continue;
        }
        if (outcome == BlockRead::LineFailed)
            return finish(kind, -1, errorText());
        if (++failures[k] == blockTries) {
            const QString cause = port->lastError != 0 ? QLatin1Char(' ') + errorText() : QString();
            return finish(
                kind, -1,
                tr("tr_err_blockread")
                        .arg(QStringLiteral("%1").arg(offsets[k], 4, 16, QLatin1Char('0')).toUpper()) +
                    cause);
        }
        resynchronise();
        // Bytes out of place may have come inside the block before, whose end
        // then arrived as this one's start: that block is read again too.
        if (k > 0) {
            --k;
            done -= asked[k];
        }
    }
    postProgress(total, total);
    finishRead(kind, 0, result);
}

void ComThread::readSpi()
{
    const int kind = jobType;
    const bool flash = kind == ReadFlash;
    const int pageSize = flash ? device->flashPageSize : device->eepromPageSize;
    const int total = stretchBytes(readStretches);
    QByteArray result = unreadMemory();
    unsigned char reply[4] = {};
    postProgress(0, total);
    int done = 0;
    for (const MemoryStretch &s : qAsConst(readStretches)) {
        for (int i = s.start; i < s.end(); ++i) {
            const int word = i / 2;
            const Exchange outcome = flash
                                         ? exchange(reply, (i % 2) ? 0x28 : 0x20, high(word), low(word), 0x00)
                                         : exchange(reply, 0xA0, high(i), low(i), 0x00);
            // A byte that was not read is no reading: the job fails rather
            // than keep the byte before it.
            if (outcome == Exchange::Busy)
                return finish(kind, -1, tr("tr_err_portbusy"));
            if (outcome != Exchange::Done)
                return finish(kind, -1, errorText());
            result[i] = char(reply[3]);
            if (i % pageSize == 0)
                postProgress(done, total);
            ++done;
        }
    }
    postProgress(total, total);
    finishRead(kind, total, result);
}

bool ComThread::sendQueuedText(const QByteArray &text)
{
    // Each character is SendChar and three idle frames, 16 bytes; a block holds
    // 256 characters, so a longer queue goes out as several blocks in order.
    constexpr int charsPerBlock = SerialPort::maxBlockBytes / 16;
    unsigned char block[SerialPort::maxBlockBytes];
    for (int start = 0; start < text.size(); start += charsPerBlock) {
        const int count = qMin(charsPerBlock, text.size() - start);
        for (int i = 0; i < count; ++i) {
            unsigned char *f = block + 16 * i;
            const unsigned char frames[16] = {
                bridge, cmdSendChar, static_cast<unsigned char>(text[start + i]),
                0,      bridge,      bridge,
                0,      0,           bridge,
                bridge, 0,           0,
                bridge, bridge,      0,
                0};
            std::memcpy(f, frames, 16);
        }
        if (!port->writeBlock(block, 16 * count))
            return false;
        readReply(4 * count, false);
    }
    return true;
}

void ComThread::monitor()
{
    while (monitorRunning) {
        bool sent = true;
        {
            TimedLock lock(mutex);
            if (lock.locked && !sendQueue.isEmpty()) {
                QByteArray text;
                text.swap(sendQueue);
                sent = sendQueuedText(text);
            }
        }
        const int waiting = port->bytesWaiting();
        QByteArray text;
        bool queueEmpty = false;
        {
            TimedLock lock(mutex);
            if (lock.locked) {
                text = collectReceived();
                queueEmpty = sendQueue.isEmpty();
            }
        }
        if (!text.isEmpty()) {
            auto *event = new ThreadEvent(Monitor);
            event->data[0] = text;
            post(event);
        }
        // A line that failed (the adapter was pulled) ends the job instead of
        // polling a dead port for ever.
        if (!sent || port->lineFailed) {
            monitorRunning = false;
            return finish(Monitor, -1, errorText());
        }
        if (waiting == 0 && queueEmpty)
            QThread::msleep(100);
    }
    sendCommand(nullptr, bridge, cmdSetTargetState, 0, 0);
    finish(Monitor, 0, QString());
}
