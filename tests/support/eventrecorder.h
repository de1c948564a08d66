// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memoryimage.h"
#include "memorystretch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class ComThread;

// Keeps every report of a ComThread's jobs, as its jobEvent signal hands them on.
class EventRecorder : public QObject
{
public:
    explicit EventRecorder(ComThread *thread);

    // One ThreadEvent as it arrived.
    struct Report {
        int kind = 0;
        bool finished = false;
        int result = 0;
        int done = 0;
        int total = 0;
        QString message;
        QByteArray data;
    };

    QList<Report> reports;
    // Called for each report as it arrives.
    std::function<void(const Report &)> onReport;

    // Runs the event loop until a job's finishing event has arrived (the last
    // report is then it); false after timeoutMs without one.
    bool waitFinished(int timeoutMs = 60000);
    // The reports in short form: "P 0/128" for progress, "1 0/0" for a
    // job's own report, "1 end 0" for its end with the result.
    QStringList sequence() const;
    // Everything the monitor job delivered, in order.
    QByteArray received() const;
};

// A write job run to its end on thread: whether it succeeded, with its last
// words in *message.
bool runWrite(ComThread *thread, const MemoryImage &flash, const MemoryImage &eeprom,
              QString *message = nullptr);
// A flash read job of the stretches run to its end: the memory in *data.
bool runFlashRead(ComThread *thread, const MemoryStretches &stretches, QByteArray *data,
                  QString *message = nullptr);
