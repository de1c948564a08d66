#include "comthread.h"

#include "deviceinfo.h"
#include "serialport.h"
#include "tsanannotations.h"

#include <QCoreApplication>
#include <cstring>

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

constexpr unsigned char bridge = 0xFF;
constexpr unsigned char cmdSetTargetState = 0x06;
constexpr unsigned char cmdSetPinLevels = 0x0A;
constexpr unsigned char cmdSetPinDirections = 0x0C;
constexpr unsigned char cmdReadPins = 0x0E;
constexpr unsigned char cmdBridgeVersion = 0x14;
constexpr unsigned char cmdSendChar = 0xF1;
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
    wait();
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
    port->lastError = 0;
    for (const ErrorKey &e : serialErrorKeys) {
        if (e.code == code)
            return tr(e.key) + QStringLiteral(" %1 %2bps")
                                   .arg(QString::fromLatin1(port->name), QString::number(port->baudRate));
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

bool ComThread::startJob(QObject *newReceiver, int type, const QList<QVariant> &params)
{
    // A job started from the previous job's finishing event waits here for
    // that run to return; the members are then the GUI thread's alone.
    wait();
    receiver = newReceiver;
    jobType = type;
    if (type == Monitor) {
        monitorRunning = true;
        TimedLock lock(mutex);
        sendQueue.clear();
        receivedData.clear();
    } else {
        jobParams = params;
    }
    start(InheritPriority);
    return true;
}

bool ComThread::startTransfer(QObject *newReceiver, int type, const QList<QVariant> &params)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    const bool flashUsed = type != ReadEeprom;
    const bool eepromUsed = type == ReadEeprom || (type == Write && !params.value(1).toByteArray().isEmpty());
    if ((flashUsed && !canTransfer(true)) || (eepromUsed && !canTransfer(false)))
        return fail(QT_TR_NOOP("tr_err_baddevice"));
    return startJob(newReceiver, type, params);
}

bool ComThread::startWrite(QObject *newReceiver, const QByteArray &flash, const QByteArray &eeprom)
{
    return startTransfer(newReceiver, Write, {QVariant(flash), QVariant(eeprom)});
}

bool ComThread::startReadFlash(QObject *newReceiver)
{
    return startTransfer(newReceiver, ReadFlash, {});
}

bool ComThread::startReadEeprom(QObject *newReceiver)
{
    return startTransfer(newReceiver, ReadEeprom, {});
}

bool ComThread::startMonitor(QObject *newReceiver)
{
    if (!port->isOpen())
        return fail(QT_TR_NOOP("tr_err_ionotopend"));
    sendCommand(nullptr, bridge, cmdSetTargetState, 1, 0);
    return startJob(newReceiver, Monitor, {});
}

bool ComThread::stopMonitor()
{
    monitorRunning = false;
    return wait();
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

} // namespace

bool ComThread::sendPage(unsigned char loadCommand, unsigned char commitInstruction, const char *bytes,
                         int size, int address)
{
    // One block: the load frame, the page's bytes, the commit instruction.
    unsigned char block[SerialPort::maxBlockBytes];
    const unsigned char load[4] = {bridge, loadCommand, 0, 0};
    std::memcpy(block, load, 4);
    std::memcpy(block + 4, bytes, size_t(size));
    const unsigned char commit[4] = {commitInstruction, static_cast<unsigned char>(address >> 8),
                                     static_cast<unsigned char>(address), 0};
    std::memcpy(block + 4 + size, commit, 4);
    if (!port->writeBlock(block, size + 8))
        return false;
    readReply(8, false); // the bridge's page replies carry nothing to check
    QThread::msleep(5);
    return true;
}

void ComThread::writeAsync(const QByteArray &flashImage, const QByteArray &eepromImage)
{
    const int kind = Write;
    post(new ThreadEvent(kind));
    if (!sendCommand(nullptr, 0xAC, 0x80, 0x00, 0x00))
        return finish(kind, -1, errorText());
    QThread::msleep(9);

    struct Memory {
        QByteArray image;
        int pageSize;
        unsigned char load;
        unsigned char commit;
        int addressUnit; // bytes per address step: 2 for flash words
    };
    QList<Memory> memories;
    memories << Memory{flashImage, device->flashPageSize, 0xC0, 0x4C, 2};
    if (!eepromImage.isEmpty())
        memories << Memory{eepromImage, device->eepromPageSize, 0xC2, 0xC2, 1};

    for (const Memory &m : qAsConst(memories)) {
        const QByteArray image = padded(m.image, m.pageSize);
        const Exchange blockSize =
            exchange(nullptr, bridge, 0xCE, static_cast<unsigned char>(m.pageSize >> 8),
                     static_cast<unsigned char>(m.pageSize));
        if (blockSize == Exchange::SendFailed)
            return finish(kind, -1, errorText());
        postProgress(0, image.size());
        int offset = 0;
        while (offset < image.size()) {
            if (!sendPage(m.load, m.commit, image.constData() + offset, m.pageSize, offset / m.addressUnit))
                return finish(kind, -1, errorText());
            offset += m.pageSize;
            postProgress(offset, image.size());
        }
        postProgress(offset, image.size());
    }
    finish(kind, 0, QString());
}

void ComThread::writeSpi(const QByteArray &flashImage, const QByteArray &eepromImage)
{
    const int kind = Write;
    if (!sendCommand(nullptr, 0xAC, 0x80, 0x00, 0x00))
        return finish(kind, -1, errorText());
    QThread::msleep(9);

    // Results of the loads are not examined; only a failing line ends the job.
    auto send = [this](unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
        return exchange(nullptr, b0, b1, b2, b3) != Exchange::SendFailed;
    };
    for (const bool flash : {true, false}) {
        if (!flash && eepromImage.isEmpty())
            break;
        const int pageSize = flash ? device->flashPageSize : device->eepromPageSize;
        const QByteArray image = padded(flash ? flashImage : eepromImage, pageSize);
        const auto *bytes = reinterpret_cast<const unsigned char *>(image.constData());
        postProgress(0, image.size());
        for (int start = 0; start < image.size(); start += pageSize) {
            // Flash pages are loaded a word at a time, low byte (40) then high
            // byte (48); EEPROM pages a byte at a time (C1).
            for (int k = 0; k < pageSize; ++k) {
                const bool loaded = flash ? send(k % 2 ? 0x48 : 0x40, 0x00, static_cast<unsigned char>(k / 2),
                                                 bytes[start + k])
                                          : send(0xC1, static_cast<unsigned char>(k >> 8),
                                                 static_cast<unsigned char>(k), bytes[start + k]);
                if (!loaded)
                    return finish(kind, -1, errorText());
            }
            const int address = flash ? start / 2 : start;
            if (!send(flash ? 0x4C : 0xC2, static_cast<unsigned char>(address >> 8),
                      static_cast<unsigned char>(address), 0x00))
                return finish(kind, -1, errorText());
            QThread::msleep(5);
            postProgress(start, image.size());
        }
        postProgress(image.size(), image.size());
    }
    finish(kind, 0, QString());
}

void ComThread::readAsync()
{
    const int kind = jobType;
    const bool flash = kind == ReadFlash;
    const int total = flash ? device->flashSize() : device->eepromSize();
    const int block = flash ? 256 : 128;
    const unsigned char command = flash ? 0xC1 : 0xC3;
    const int blocks = (total + block - 1) / block;

    unsigned char reply[4] = {};
    const Exchange setSize = exchange(reply, bridge, 0xCE, static_cast<unsigned char>(block >> 8),
                                      static_cast<unsigned char>(block));
    if (setSize != Exchange::Done)
        return finish(kind, -1, errorText());
    if (reply[1] != 0xCE)
        return finish(kind, -1, tr("tr_err_br_responce"));
    postProgress(0, total);

    QByteArray result;
    result.reserve(blocks * block);
    for (int k = 0; k < blocks; ++k) {
        const int offset = k * block;
        const int address = flash ? offset / 2 : offset;
        // A memory that was not read whole is never delivered as a reading.
        if (!sendCommand(nullptr, bridge, command, static_cast<unsigned char>(address >> 8),
                         static_cast<unsigned char>(address)))
            return finish(kind, -1, errorText());
        const QByteArray data = readReply(block, true);
        if (data.size() != block)
            return finish(kind, -1, errorText());
        result.append(data);
        postProgress(result.size(), total);
    }
    postProgress(total, total);
    result.truncate(total);
    auto *event = new ThreadEvent(kind, 0, QString());
    event->data[0] = result;
    post(event);
}

void ComThread::readSpi()
{
    const int kind = jobType;
    const bool flash = kind == ReadFlash;
    const int total = flash ? device->flashSize() : device->eepromSize();
    const int pageSize = flash ? device->flashPageSize : device->eepromPageSize;
    QByteArray result(total, char(0));
    unsigned char reply[4] = {};
    postProgress(0, total);
    for (int i = 0; i < total; ++i) {
        Exchange outcome;
        if (flash) {
            const int word = i / 2;
            outcome = exchange(reply, (i % 2) ? 0x28 : 0x20, static_cast<unsigned char>(word >> 8),
                               static_cast<unsigned char>(word), 0x00);
        } else {
            outcome = exchange(reply, 0xA0, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i),
                               0x00);
        }
        if (outcome == Exchange::SendFailed)
            return finish(kind, -1, errorText());
        result[i] = char(reply[3]);
        if (i % pageSize == 0)
            postProgress(i, total);
    }
    postProgress(total, total);
    auto *event = new ThreadEvent(kind, total, QString());
    event->data[0] = result;
    post(event);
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
