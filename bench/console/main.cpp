// How much of one core the console needs to keep up with a target that talks
// without pause at 115200 baud (11520 bytes/s), received in chunks of 1 to 64
// bytes. Prints the cost per kilobyte and the share of a core at line rate,
// as the median of several runs.

#include "console.h"
#include "messagekind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

const double lineBytesPerSecond = 11520.0;
const int streamBytes = 256 * 1024;
const int runs = 5;

// Target output: lines of 20 to 100 printable characters, or one endless line.
QByteArray makeStream(bool withLineFeeds)
{
    QRandomGenerator random(1234);
    QByteArray stream;
    stream.reserve(streamBytes);
    int lineLeft = random.bounded(20, 101);
    while (stream.size() < streamBytes) {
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

// Nanoseconds for printing every chunk; with paint the event loop runs after
// each chunk, as it does when every chunk arrives in an event of its own.
qint64 runOnce(const QVector<QString> &chunks, bool paint)
{
    Console console;
    console.resize(700, 300);
    console.show();
    console.print(AppMessage, QStringLiteral("monitor started"), true);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (const QString &chunk : chunks) {
        console.print(Received, chunk, false);
        if (paint)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return timer.nsecsElapsed();
}

void report(const char *name, const QVector<QString> &chunks, bool paint)
{
    QVector<qint64> times;
    for (int i = 0; i < runs; ++i)
        times.append(runOnce(chunks, paint));
    std::sort(times.begin(), times.end());
    const double seconds = times[runs / 2] / 1e9;
    const double microsPerKilobyte = seconds * 1e6 / (streamBytes / 1024.0);
    const double bytesPerSecond = streamBytes / seconds;
    const double coreShare = 100.0 * lineBytesPerSecond / bytesPerSecond;
    std::printf("%-34s %8.1f us/KB  %10.0f bytes/s  %6.0fx line rate  %5.2f %% of a core at 115200 baud\n", name,
                microsPerKilobyte, bytesPerSecond, bytesPerSecond / lineBytesPerSecond, coreShare);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QVector<QString> lines = makeChunks(makeStream(true));
    const QVector<QString> endless = makeChunks(makeStream(false));
    std::printf("console: %d KB received in %d chunks of 1..64 bytes, median of %d runs (goal: under 5 %%)\n",
                streamBytes / 1024, int(lines.size()), runs);
    report("lines of 20..100 chars, print", lines, false);
    report("lines of 20..100 chars, +paint", lines, true);
    report("no line feeds, print", endless, false);
    report("no line feeds, +paint", endless, true);
    return 0;
}
