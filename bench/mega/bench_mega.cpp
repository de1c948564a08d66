// SPDX-License-Identifier: GPL-3.0-or-later
// The Arduino Mega 2560's boot loader at 115200 baud: a random image filling
// the whole application section (248 KiB) written and verified by
// kiplo-cli --method stk500v2 on SIM:ATmega2560, its line timed as through a
// USB serial adapter, set against its floor: every byte both ways at 10
// bits, one message after the other, plus the boot loader's page time and
// its start after the reset pulse. Beside it, where simpty and avrdude are
// found, avrdude -c wiring -D on the same board served by simpty, and
// kiplo-cli on that pseudo-terminal too. One run each: they take minutes.
#include "randomimage.h"
#include "runcli.h"
#include "simulator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int baud = 115200;
constexpr int applicationBytes = 0x3E000;

// The body of the answer the boot loader gives to each message the PC sent,
// with its 6 framing bytes; the pages it wrote.
long answeredBytes(const std::vector<uint8_t> &written, int *pages)
{
    long answered = 0;
    *pages = 0;
    for (size_t at = 0; at + 6 <= written.size();) {
        const int size = written[at + 2] << 8 | written[at + 3];
        const uint8_t *body = &written[at + 5];
        int answer = 2;
        switch (body[0]) {
        case 0x01:
            answer = 11;
            break;
        case 0x03:
            answer = 3;
            break;
        case 0x13:
            ++*pages;
            break;
        case 0x14:
        case 0x16:
            answer = (body[1] << 8 | body[2]) + 3;
            break;
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x1C:
            answer = 4;
            break;
        default:
            break;
        }
        answered += answer + 6;
        at += size_t(size) + 6;
    }
    return answered;
}

double runKiplo(const QString &port, const QString &path, QString *error)
{
    QBuffer in;
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const QStringList args{
        QStringLiteral("kiplo-cli"), QStringLiteral("--port"),   port,
        QStringLiteral("--method"),  QStringLiteral("stk500v2"), QStringLiteral("--baud"),
        QString::number(baud),       QStringLiteral("--device"), QStringLiteral("ATmega2560"),
        QStringLiteral("--quiet"),   QStringLiteral("write"),    path,
        QStringLiteral("--verify")};
    QElapsedTimer timer;
    timer.start();
    const int code = runCli(args, &in, &out, &err);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (code != 0) {
        *error = QString::fromLocal8Bit(err.data());
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray image = randomImage(applicationBytes, 2560);
    const QString path = dir.filePath(QStringLiteral("application.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return 1;
    file.close();

    Simulator *sim = Simulator::get("ATmega2560");
    sim->factoryReset();
    sim->setLineRate(baud, Simulator::Adapter::Buffered);
    QString error;
    const double kiplo = runKiplo(QStringLiteral("SIM:ATmega2560"), path, &error);
    sim->setLineRate(0);
    if (kiplo < 0) {
        std::fprintf(stderr, "kiplo-cli failed: %s\n", qPrintable(error));
        return 1;
    }
    const std::vector<uint8_t> written = sim->writtenBytes();
    int pages = 0;
    const long answered = answeredBytes(written, &pages);
    const Simulator::BoardTimes times = sim->boardTimes();
    const double lineFloor = double(long(written.size()) + answered) * 10 / baud;
    const double floor = lineFloor + pages * times.pageWrite.count() / 1e6 + times.startDelay.count() / 1e6;
    std::printf(
        "  stk500v2 Mega boot loader %d baud, buffered, 248 KiB write + verify: %6.2f s, floor %6.2f s "
        "(line %5.2f s + %d pages at %.1f ms), ratio %.3f (goal <= 1.05)\n",
        baud, kiplo, floor, lineFloor, pages, times.pageWrite.count() / 1e3, kiplo / floor);

    const QString simpty = QStringLiteral(KIPLO_SIMPTY_PATH);
    const QString avrdude = QStandardPaths::findExecutable(QStringLiteral("avrdude"));
    if (!QFileInfo(simpty).isExecutable() || avrdude.isEmpty()) {
        std::printf("  avrdude or simpty not found: no comparison\n");
        return 0;
    }
    const auto serve = [&](QProcess *board) {
        board->start(simpty,
                     {QStringLiteral("--chip"), QStringLiteral("ATmega2560"), QStringLiteral("--board"),
                      QStringLiteral("mega"), QStringLiteral("--reset-on-open")});
        if (!board->waitForReadyRead(5000))
            return QString();
        return QString::fromLocal8Bit(board->readLine()).trimmed();
    };
    QProcess board;
    const QString pty = serve(&board);
    if (pty.isEmpty()) {
        std::fprintf(stderr, "simpty did not start\n");
        return 1;
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    tool.start(avrdude,
               {QStringLiteral("-c"), QStringLiteral("wiring"), QStringLiteral("-p"), QStringLiteral("m2560"),
                QStringLiteral("-P"), pty, QStringLiteral("-b"), QString::number(baud), QStringLiteral("-D"),
                QStringLiteral("-U"), QStringLiteral("flash:w:%1:r").arg(path)});
    tool.waitForFinished(-1);
    const double theirs = timer.nsecsElapsed() / 1e9;
    if (tool.exitCode() != 0) {
        std::fprintf(stderr, "avrdude failed: %s\n", tool.readAll().constData());
        return 1;
    }
    const double onPty = runKiplo(pty, path, &error);
    board.kill();
    board.waitForFinished();
    if (onPty < 0) {
        std::fprintf(stderr, "kiplo-cli on %s failed: %s\n", qPrintable(pty), qPrintable(error));
        return 1;
    }
    std::printf(
        "  avrdude -c wiring -D on simpty: %6.2f s; kiplo-cli on simpty %6.2f s, ratio %.3f; kiplo-cli "
        "on SIM against avrdude, ratio %.3f (goal <= 0.8)\n",
        theirs, onPty, onPty / theirs, kiplo / theirs);
    return 0;
}
