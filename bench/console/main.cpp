// SPDX-License-Identifier: GPL-3.0-or-later
// How much of one core the console needs to keep up with a target that talks
// without pause at 115200 baud (11520 bytes/s), received in chunks of 1 to 64
// bytes. Two measurements, each the median of several runs:
// - throughput: every chunk printed back to back, the display brought up to
//   date and painted whenever the console's display interval worth of line
//   time has passed, as its timer does at line rate; gives the cost per
//   kilobyte and the ratio to the line's own rate. "every chunk" paints after
//   each chunk, the cost without gathering, for comparison.
// - paced: the chunks arrive in real time for a few seconds with the event
//   loop running; the process's CPU time over that span is the share of a core.

#include "console.h"
#include "messagekind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const double lineBytesPerSecond = 11520.0;
const int streamBytes = 64 * 1024;
const int runs = 5;
const int pacedSeconds = 4;
const int pacedRuns = 3;

// Target output: lines of 20 to 100 printable characters, or one endless line.
QByteArray makeStream(bool withLineFeeds, int bytes)
{
    QRandomGenerator random(1234);
    QByteArray stream;
    stream.reserve(bytes);
    int lineLeft = random.bounded(20, 101);
    while (stream.size() < bytes) {
        if (withLineFeeds && lineLeft-- == 0) {
            stream.append('\n');
            lineLeft = random.bounded(20, 101);
        } else {
            stream.append(char(random.bounded(32, 127)));
        }
    }
    return stream;
}

QVector<QString> makeChunks(const QByteArray &stream)
{
    QRandomGenerator random(99);
    QVector<QString> chunks;
    for (int at = 0; at < stream.size();) {
        const int size = std::min<int>(random.bounded(1, 65), stream.size() - at);
        chunks.append(QString::fromLatin1(stream.mid(at, size)));
        at += size;
    }
    return chunks;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

struct ShownConsole {
    ShownConsole()
    {
        console.resize(700, 300);
        console.show();
        console.print(AppMessage, QStringLiteral("monitor started"), true);
        QCoreApplication::processEvents();
    }
    Console console;
};

// Seconds to print every chunk; the display is flushed and painted after
// flushBytes bytes (1 = after every chunk).
double throughputRun(const QVector<QString> &chunks, int flushBytes)
{
    ShownConsole shown;
    QElapsedTimer timer;
    timer.start();
    int pending = 0;
    for (const QString &chunk : chunks) {
        shown.console.print(Received, chunk, false);
        pending += chunk.size();
        if (pending >= flushBytes) {
            shown.console.flushDisplay();
            QCoreApplication::processEvents();
            pending = 0;
        }
    }
    shown.console.flushDisplay();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

void reportThroughput(const char *name, const QVector<QString> &chunks, int flushBytes)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(throughputRun(chunks, flushBytes));
    const double seconds = median(times);
    const double bytesPerSecond = streamBytes / seconds;
    std::printf("  %-28s %8.1f us/KB  %6.0fx line rate  %6.2f %% of a core\n", name,
                seconds * 1e6 / (streamBytes / 1024.0), bytesPerSecond / lineBytesPerSecond,
                100.0 * lineBytesPerSecond / bytesPerSecond);
}

// Share of a core while the chunks arrive at line rate for pacedSeconds;
// without print only the pacing itself runs.
double pacedRun(const QVector<QString> &chunks, bool print)
{
    ShownConsole shown;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer line;
    line.setTimerType(Qt::PreciseTimer);
    line.setInterval(2);
    int next = 0;
    double arrived = 0;
    QObject::connect(&line, &QTimer::timeout, [&] {
        const double due = clock.nsecsElapsed() / 1e9 * lineBytesPerSecond;
        while (next < chunks.size() && arrived + chunks[next].size() <= due) {
            if (print)
                shown.console.print(Received, chunks[next], false);
            arrived += chunks[next].size();
            ++next;
        }
        if (clock.elapsed() >= pacedSeconds * 1000)
            loop.quit();
    });
    const double cpuStart = processCpuSeconds();
    clock.start();
    line.start();
    loop.exec();
    const double cpu = processCpuSeconds() - cpuStart;
    return 100.0 * cpu / (clock.nsecsElapsed() / 1e9);
}

void reportPaced(const char *name, const QVector<QString> &chunks)
{
    QVector<double> shares;
    QVector<double> baselines;
    for (int i = 0; i < pacedRuns; ++i) {
        shares.append(pacedRun(chunks, true));
        baselines.append(pacedRun(chunks, false));
    }
    std::printf("  %-28s %6.2f %% of a core (process CPU time over %d s; pacing alone %.2f %%)\n", name,
                median(shares), pacedSeconds, median(baselines));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QVector<QString> lines = makeChunks(makeStream(true, streamBytes));
    const QVector<QString> endless = makeChunks(makeStream(false, streamBytes));
    const int intervalBytes = int(lineBytesPerSecond * Console::displayInterval / 1000);
    std::printf("console at 115200 baud (11520 bytes/s), chunks of 1..64 bytes, goal under 5 %% of a core\n");
    std::printf("throughput, %d KB, display every %d bytes, median of %d runs:\n", streamBytes / 1024,
                intervalBytes, runs);
    reportThroughput("lines of 20..100 chars", lines, intervalBytes);
    reportThroughput("no line feeds", endless, intervalBytes);
    reportThroughput("lines, every chunk", lines, 1);
    reportThroughput("no line feeds, every chunk", endless, 1);
    std::printf("paced in real time, median of %d runs:\n", pacedRuns);
    reportPaced("lines of 20..100 chars", lines);
    reportPaced("no line feeds", endless);
    return 0;
}
