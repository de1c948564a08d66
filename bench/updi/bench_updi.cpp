// SPDX-License-Identifier: GPL-3.0-or-later
// The updi method writing and verifying a whole random flash image at
// 230400 baud on the simulated chips, the line carrying each 12-bit frame in
// its time as a USB serial adapter does:
// - ATtiny1614 (16 KiB, NVM version 0) and AVR128DA48 (128 KiB, version 2);
// - the floor: every byte of the run on the wire (the chip's answers and the
//   PC's bytes, whose echo comes back on the same wire at the same time) at
//   12 bits, plus the data sheets' times the line waits for (a page write,
//   2 ms on the tinyAVR; the chip erase). The AVR Dx writes each word while
//   the next crosses the line (70 us against 104 us at this rate);
// - beside it, as bytes: the image twice (written, read back).
// Then, when avrdude is installed, kiplo-cli and avrdude -c serialupdi write
// and verify the same 16 KiB image through simpty's pseudo-terminal (medians
// of 3, whole programs from start to exit).
#include "comthread.h"
#include "devicecatalogue.h"
#include "eventrecorder.h"
#include "hexrecord.h"
#include "randomimage.h"
#include "resources.h"
#include "simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int baud = 230400;

double frameMs(long bytes)
{
    return bytes * 12.0 * 1000 / baud;
}

struct Run {
    double ms = -1;
    long sent = 0;
    long answered = 0;
};

Run writeAndVerify(const DeviceInfo &device, const QByteArray &image)
{
    Simulator *sim = Simulator::get(device.name.toStdString());
    sim->factoryReset();
    sim->setLineRate(baud, Simulator::Adapter::Buffered);
    ComThread com;
    com.setDevice(device);
    Run run;
    QString signature;
    if (!com.openPort({QStringLiteral("SIM:") + device.name, baud, SynchMode::Updi, 0, 0}) ||
        !com.programEnable() || !com.readSignature(&signature)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(device.name), qPrintable(com.lastErrorText()));
        return run;
    }
    sim->clearLog();
    QElapsedTimer timer;
    timer.start();
    EventRecorder recorder(&com);
    if (!com.startWrite(image, QByteArray()) || !recorder.waitFinished() ||
        recorder.reports.last().result != 0)
        return run;
    recorder.reports.clear();
    if (!com.startReadFlash(image.size()) || !recorder.waitFinished() ||
        recorder.reports.last().data != image)
        return run;
    run.ms = timer.nsecsElapsed() / 1e6;
    run.sent = long(sim->writtenBytes().size());
    run.answered = sim->bytesToPc() - run.sent;
    com.closePort();
    sim->setLineRate(0);
    return run;
}

// Seconds a program took to write and verify the hex file through simpty.
double throughPty(const QString &simpty, const QString &program, QStringList arguments)
{
    QProcess server;
    server.start(simpty, {"--chip", "ATtiny1614", "--board", "updi", "--baud", QString::number(baud)});
    if (!server.waitForReadyRead(5000))
        return -1;
    const QString pty = QString::fromLocal8Bit(server.readLine()).trimmed();
    arguments.replaceInStrings(QStringLiteral("PTY"), pty);
    QProcess client;
    QElapsedTimer timer;
    timer.start();
    client.start(program, arguments);
    const bool done = client.waitForFinished(120000) && client.exitCode() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    server.kill();
    server.waitForFinished();
    if (!done)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     client.readAllStandardError().constData());
    return done ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    initKiploResources();
    DeviceCatalogue catalogue;
    if (!catalogue.load(QStringLiteral(":/device.xml")))
        return 1;
    struct Case {
        const char *chip;
        double pageMs;  // what the line waits for each page
        double eraseMs; // the chip erase
    };
    for (const Case &c : {Case{"ATtiny1614", 2.0, 4.0}, Case{"AVR128DA48", 0.0, 40.0}}) {
        DeviceInfo device;
        catalogue.findByName(QString::fromLatin1(c.chip), &device);
        const QByteArray image = randomImage(device.flashSize(), 5);
        std::vector<double> times;
        Run run;
        for (int i = 0; i < 3; ++i) {
            run = writeAndVerify(device, image);
            if (run.ms < 0)
                return 1;
            times.push_back(run.ms);
        }
        std::sort(times.begin(), times.end());
        const int pages = device.flashSize() / device.flashPageSize;
        const double waits = pages * c.pageMs + c.eraseMs;
        const double floor = frameMs(run.sent + run.answered) + waits;
        const double dataFloor = frameMs(2L * image.size()) + waits;
        std::printf("%s %d KiB write + verify at %d baud: median %.0f ms; floor %.0f ms (%ld bytes sent, %ld "
                    "answered, %.0f ms of page and erase times): ratio %.3f (goal <= 1.05); the image twice "
                    "and the waits alone: %.0f ms, ratio %.3f\n",
                    c.chip, device.flashSize() / 1024, baud, times[1], floor, run.sent, run.answered, waits,
                    times[1] / floor, dataFloor, times[1] / dataFloor);
    }

    const QString avrdude = QStandardPaths::findExecutable(QStringLiteral("avrdude"));
    if (avrdude.isEmpty() || QString::fromLatin1(KIPLO_SIMPTY).isEmpty()) {
        std::printf("no avrdude or no simpty: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString hex = dir.filePath(QStringLiteral("image.hex"));
    QFile file(hex);
    const QByteArray data = randomImage(16384, 5);
    QByteArray text;
    for (int at = 0; at < data.size(); at += 16)
        text += hexRecord(at, data.mid(at, 16));
    text += ":00000001FF\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    const QString rate = QString::number(baud);
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < 3; ++i) {
        ours.push_back(
            throughPty(KIPLO_SIMPTY, KIPLO_CLI,
                       {"--port", "PTY", "--method", "updi", "--baud", rate, "write", hex, "--verify"}));
        theirs.push_back(throughPty(KIPLO_SIMPTY, avrdude,
                                    {"-q", "-q", "-c", "serialupdi", "-p", "t1614", "-P", "PTY", "-b", rate,
                                     "-U", QStringLiteral("flash:w:%1:i").arg(hex)}));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::printf("ATtiny1614 16 KiB write + verify through simpty at %d baud: kiplo-cli %.2f s, avrdude -c "
                "serialupdi %.2f s: ratio %.2f (goal <= 0.6)\n",
                baud, ours[1], theirs[1], ours[1] / theirs[1]);
    return 0;
}
