// The memory transfer jobs on the worker thread: the write job (one page
// loop for both methods, each sending a page its own way) and the read jobs
// (whole blocks through the bridge, checked and asked again when out of
// place; byte by byte over SPI).
#include "comthread.h"

#include "bridgecommands.h"
#include "deviceinfo.h"
#include "serialport.h"
#include "timedlock.h"

#include <cstring>

namespace {

// Asking again for a block (or the block size) whose reply was out of place.
constexpr int blockTries = 3;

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
    if (synchMode == SynchMode::Async) {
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
    const bool async = synchMode == SynchMode::Async;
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
    TimedLock lock(mutex, lockTimeoutMs);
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
        TimedLock lock(mutex, lockTimeoutMs);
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
