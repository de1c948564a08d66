// SPDX-License-Identifier: GPL-3.0-or-later
// The jobs on the worker thread: the write job (one page loop for every
// method, each sending a page its own way), the read jobs (each method reads
// its own way) and the monitor job.
#include "comthread.h"

#include "programmingmethod.h"

namespace {

QByteArray padded(QByteArray image, int pageSize)
{
    const int remainder = image.size() % pageSize;
    if (remainder != 0)
        image.append(pageSize - remainder, char(0xFF));
    return image;
}

} // namespace

void ComThread::writeImages()
{
    const int kind = Write;
    ProgrammingMethod &method = *methodImpl;
    const bool erases = method.info().can.chipErase;
    if (method.reportsWriteStart())
        post(new ThreadEvent(Write));
    if (!method.acceptsFlashImage(jobDevice, jobFlash) || !method.beginWrite(jobDevice))
        return finish(kind, -1, method.lastErrorText());
    if (interruptRequested)
        return finishInterruptedWrite(-1, 0, -1, -1, false);
    // The flash pages written so far, for an interruption's report.
    int written = 0;
    int firstPage = -1;
    int lastPage = -1;
    int flashPages = 0;
    if (erases) {
        if (!method.chipErase())
            return finish(kind, -1, method.lastErrorText());
        QThread::msleep(jobDevice.eraseWaitMs);
    }

    for (const bool flash : {true, false}) {
        const MemoryImage &source = flash ? jobFlash : jobEeprom;
        if (!flash && source.isEmpty())
            break;
        if (!flash && method.writesEepromBytes(jobDevice)) {
            if (!writeEepromBytes(source)) {
                if (interruptRequested)
                    return finishInterruptedWrite(written, flashPages, firstPage, lastPage, true);
                return finish(kind, -1, method.lastErrorText());
            }
            continue;
        }
        const int pageSize = flash ? jobDevice.flashPageSize : jobDevice.eepromPageSize;
        const QByteArray image = padded(source.bytes, pageSize);
        // Which pages go out. After Chip Erase a flash page of 0xFF alone is
        // already as it should be. Without it (a boot loader erases each page
        // it writes and nothing else), exactly the pages the file named are
        // written, 0xFF or not, and the others keep what they hold. The
        // EEPROM may have been kept through the erase (EESAVE): every page
        // the file named is written.
        const MemoryStretches pages =
            flash && erases ? pagesToWrite(image, pageSize) : pagesTouched(source.named, pageSize);
        if (flash)
            flashPages = stretchBytes(pages) / pageSize;
        if (!method.beginPages(flash, pageSize))
            return finish(kind, -1, method.lastErrorText());
        postProgress(0, image.size());
        // The chip takes no instruction while it writes the page; a
        // programmer that answers once the page is written has waited.
        const unsigned long waitMs = flash ? jobDevice.flashWaitMs : jobDevice.eepromWaitMs;
        for (const MemoryStretch &stretch : pages) {
            for (int offset = stretch.start; offset < stretch.end(); offset += pageSize) {
                if (interruptRequested)
                    return finishInterruptedWrite(written, flashPages, firstPage, lastPage, !flash);
                if (!method.writePage(flash, offset, image.constData() + offset, pageSize))
                    return finish(kind, -1, method.lastErrorText());
                if (flash) {
                    ++written;
                    lastPage = offset / pageSize;
                    if (firstPage < 0)
                        firstPage = lastPage;
                }
                if (!method.pageWrittenOnReply())
                    QThread::msleep(waitMs);
                postProgress(method.countsPageWhenSent() ? offset + pageSize : offset, image.size());
            }
        }
        postProgress(image.size(), image.size());
    }
    finish(kind, 0, QString());
}

void ComThread::finishInterruptedWrite(int pages, int total, int first, int last, bool eeprom)
{
    auto *event = new ThreadEvent(Write, Interrupted, QString());
    event->done = pages;
    event->total = total;
    event->data[1] = first;
    event->data[2] = last;
    event->data[3] = eeprom;
    post(event);
}

bool ComThread::writeEepromBytes(const MemoryImage &image)
{
    // A chip without EEPROM pages over serial programming takes no page
    // instructions (it would ignore them and write nothing): Write EEPROM
    // Memory for each byte the file named, each with its wait.
    ProgrammingMethod &method = *methodImpl;
    const int total = image.size();
    const int every = qMax(jobDevice.eepromPageSize, 1);
    postProgress(0, total);
    for (const MemoryStretch &stretch : image.named) {
        for (int address = stretch.start; address < qMin(stretch.end(), total); ++address) {
            if (interruptRequested)
                return false;
            if (!method.writeEepromByte(address, static_cast<unsigned char>(image.bytes.at(address))))
                return false;
            QThread::msleep(jobDevice.eepromWaitMs);
            if ((address + 1) % every == 0)
                postProgress(address + 1, total);
        }
    }
    postProgress(total, total);
    return true;
}

void ComThread::readMemory()
{
    const int kind = jobType;
    ProgrammingMethod::ReadRequest request;
    request.flash = kind == ReadFlash;
    request.pageSize = request.flash ? jobDevice.flashPageSize : jobDevice.eepromPageSize;
    request.stretches = readStretches;
    request.progress = [this](int done, int total) {
        postProgress(done, total);
        return !interruptRequested;
    };
    // Addresses outside the stretches read as erased.
    QByteArray memory(readStretches.isEmpty() ? 0 : readStretches.last().end(), char(0xFF));
    const int result = methodImpl->readMemory(request, &memory);
    if (result < 0 && interruptRequested)
        return finish(kind, Interrupted, QString());
    if (result < 0)
        return finish(kind, -1, methodImpl->lastErrorText());
    auto *event = new ThreadEvent(kind, result, QString());
    event->data[0] = memory;
    post(event);
}

void ComThread::monitor()
{
    ProgrammingMethod &method = *methodImpl;
    while (monitorRunning) {
        // The queue is taken under the mutex; the method takes it again for
        // each of its exchanges.
        QByteArray text;
        {
            TimedLock lock(mutex, lockTimeoutMs);
            if (lock.locked) {
                text = sendQueue.left(method.charsPerPass());
                sendQueue.remove(0, text.size());
            }
        }
        const bool sent = text.isEmpty() || method.sendToTarget(text);
        const bool waiting = method.targetTextWaiting();
        text = method.receiveFromTarget();
        bool queueEmpty = false;
        {
            TimedLock lock(mutex, lockTimeoutMs);
            queueEmpty = lock.locked && sendQueue.isEmpty();
        }
        if (!text.isEmpty()) {
            auto *event = new ThreadEvent(Monitor);
            event->data[0] = text;
            post(event);
        }
        // A line that failed (the adapter was pulled) ends the job instead of
        // polling a dead port for ever.
        if (!sent || method.linkFailed()) {
            monitorRunning = false;
            return finish(Monitor, -1, method.linkErrorText());
        }
        if (!waiting && queueEmpty)
            QThread::msleep(100);
    }
    method.stopTarget();
    finish(Monitor, 0, QString());
}
