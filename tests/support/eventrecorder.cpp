// SPDX-License-Identifier: GPL-3.0-or-later
#include "eventrecorder.h"

#include "comthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

EventRecorder::EventRecorder(ComThread *thread)
{
    connect(thread, &ComThread::jobEvent, this, [this](const ThreadEvent &t) {
        reports << Report{t.kind, t.finished, t.result, t.done, t.total, t.message, t.data[0].toByteArray()};
        if (onReport)
            onReport(reports.last());
    });
}

bool EventRecorder::waitFinished(int timeoutMs)
{
    if (!reports.isEmpty() && reports.last().finished)
        return true;
    // Woken by the finishing report itself, not by polling.
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto previous = onReport;
    onReport = [&loop, previous](const Report &report) {
        if (previous)
            previous(report);
        if (report.finished)
            loop.quit();
    };
    loop.exec();
    onReport = previous;
    return !reports.isEmpty() && reports.last().finished;
}

QStringList EventRecorder::sequence() const
{
    QStringList out;
    for (const Report &r : reports) {
        if (r.kind == ComThread::ProgressKind)
            out << QStringLiteral("P %1/%2").arg(r.done).arg(r.total);
        else if (r.finished)
            out << QStringLiteral("%1 end %2").arg(r.kind).arg(r.result);
        else
            out << QStringLiteral("%1 %2/%3").arg(r.kind).arg(r.done).arg(r.total);
    }
    return out;
}

QByteArray EventRecorder::received() const
{
    QByteArray out;
    for (const Report &r : reports)
        if (r.kind == ComThread::Monitor && !r.finished)
            out += r.data;
    return out;
}

bool runWrite(ComThread *thread, const MemoryImage &flash, const MemoryImage &eeprom, QString *message)
{
    EventRecorder receiver(thread);
    if (!thread->startWrite(flash, eeprom) || !receiver.waitFinished())
        return false;
    if (message)
        *message = receiver.reports.last().message;
    return receiver.reports.last().result == 0;
}

bool runFlashRead(ComThread *thread, const MemoryStretches &stretches, QByteArray *data, QString *message)
{
    EventRecorder receiver(thread);
    if (!thread->startReadFlash(stretches) || !receiver.waitFinished())
        return false;
    *data = receiver.reports.last().data;
    if (message)
        *message = receiver.reports.last().message;
    return receiver.reports.last().result == 0;
}
