// SPDX-License-Identifier: GPL-3.0-or-later
// kiplo-cli write --verify on SIM:ATmega328P with the simulated line
// throttled to 115200 baud, for the images people flash: a 366-byte sketch,
// a 2 KiB program with a 512-byte boot block at the top of 32 KiB, and a
// full 32 KiB image. Each is set against its floor:
// - asynchronous: every byte sent and received at 10 bits per byte, one
//   exchange after the other, plus the protocol's waits (100 ms settle after
//   opening the port, 9 ms after Chip Erase, 5 ms after each page);
// - SPI: 32 clock pulses of twice the delay per instruction, plus the same
//   waits;
// - an Arduino boot loader over STK500 (--method stk500): every byte both
//   ways at 10 bits, one exchange after the other, plus the boot loader's
//   page time and its start after the reset pulse.
#include "hexrecord.h"
#include "memorystretch.h"
#include "randomimage.h"
#include "runcli.h"
#include "simulator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int baud = 115200;
constexpr int spiDelayUs = 100;

// Bytes the bridge sends back for what the PC wrote: a frame for every
// instruction and command (none for filler frames), and the block data of
// the read commands; page data inside a page load is not framed.
long repliedBytes(const std::vector<uint8_t> &written)
{
    long replied = 0;
    int blockSize = 0;
    size_t i = 0;
    while (i + 4 <= written.size()) {
        const uint8_t *f = &written[i];
        i += 4;
        if (f[0] != 0xFF) {
            replied += 4;
            continue;
        }
        switch (f[1]) {
        case 0xFF:
            break;
        case 0xCE:
            blockSize = f[2] << 8 | f[3];
            replied += 4;
            break;
        case 0xC0:
        case 0xC2:
            replied += 4;
            i += size_t(blockSize);
            break;
        case 0xC1:
        case 0xC3:
            replied += 4 + blockSize;
            break;
        default:
            replied += 4;
            break;
        }
    }
    return replied;
}

// Bytes a boot loader answers to the STK500 commands the PC wrote; *pages
// counts the Program Page commands.
long stk500RepliedBytes(const std::vector<uint8_t> &written, int *pages)
{
    long replied = 0;
    size_t i = 0;
    while (i < written.size()) {
        const uint8_t *c = &written[i];
        const size_t left = written.size() - i;
        size_t length = 2;
        long answer = 2;
        switch (c[0]) {
        case 'A':
            length = 3;
            answer = 3;
            break;
        case 'B':
            length = 22;
            break;
        case 'U':
            length = 4;
            break;
        case 'V':
            length = 6;
            answer = 3;
            break;
        case 'u':
            answer = 5;
            break;
        case 'd':
            length = left >= 3 ? size_t(5 + (c[1] << 8 | c[2])) : left;
            ++*pages;
            break;
        case 't':
            length = 5;
            answer = left >= 3 ? 2 + (c[1] << 8 | c[2]) : 2;
            break;
        default:
            break;
        }
        replied += answer;
        i += length;
    }
    return replied;
}

int pagesWritten(const Simulator &sim, bool spi)
{
    int pages = 0;
    if (spi) {
        for (const auto &instruction : sim.spiInstructions())
            pages += instruction[0] == 0x4C;
        return pages;
    }
    const std::vector<uint8_t> written = sim.writtenBytes();
    for (size_t i = 0; i + 4 <= written.size(); i += 4)
        pages += written[i] == 0x4C;
    return pages;
}

struct Figure {
    double median = 0;
    double floor = 0;
};

enum class Method { Bridge, Spi, Bootloader };

bool measure(Simulator *sim, const QString &path, Method method, Simulator::Adapter adapter, int runs,
             Figure *figure)
{
    const bool spi = method == Method::Spi;
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        sim->factoryReset();
        if (!spi)
            sim->setLineRate(baud, adapter);
        QBuffer in;
        QBuffer out;
        QBuffer err;
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QStringList args{QStringLiteral("kiplo-cli"), QStringLiteral("--port"),
                         QStringLiteral("SIM:ATmega328P"), QStringLiteral("--quiet")};
        if (spi)
            args << QStringLiteral("--method") << QStringLiteral("spi") << QStringLiteral("--spi-delay")
                 << QString::number(spiDelayUs);
        if (method == Method::Bootloader)
            args << QStringLiteral("--method") << QStringLiteral("stk500");
        args << QStringLiteral("write") << path << QStringLiteral("--verify");
        QElapsedTimer timer;
        timer.start();
        const int code = runCli(args, &in, &out, &err);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        if (code != 0) {
            std::fprintf(stderr, "kiplo-cli failed (%d): %s\n", code, err.data().constData());
            return false;
        }
        if (method == Method::Bootloader) {
            const std::vector<uint8_t> written = sim->writtenBytes();
            int pages = 0;
            const long replied = stk500RepliedBytes(written, &pages);
            const Simulator::BoardTimes times = sim->boardTimes();
            figure->floor = double(long(written.size()) + replied) * 10 / baud +
                            pages * times.pageWrite.count() / 1e6 + times.startDelay.count() / 1e6;
            continue;
        }
        const double waits = 0.100 + 0.009 + 0.005 * pagesWritten(*sim, spi);
        if (spi) {
            figure->floor = double(sim->spiInstructions().size()) * 64 * spiDelayUs / 1e6 + waits;
        } else {
            const std::vector<uint8_t> written = sim->writtenBytes();
            figure->floor = double(long(written.size()) + repliedBytes(written)) * 10 / baud + waits;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    figure->median = seconds[seconds.size() / 2];
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Simulator *sim = Simulator::get("ATmega328P");
    QTemporaryDir dir;

    QByteArray boot(32768, char(0xFF));
    boot.replace(0, 2048, randomImage(2048, 2));
    boot.replace(32768 - 512, 512, randomImage(512, 3));
    // The same as Intel HEX, as a build makes it: records for the program and
    // the boot block only.
    QByteArray sparseHex;
    for (const MemoryStretch &part : {MemoryStretch{0, 2048}, MemoryStretch{32768 - 512, 512}}) {
        for (int offset = part.start; offset < part.end(); offset += 16)
            sparseHex += hexRecord(offset, boot.mid(offset, 16));
    }
    sparseHex += ":00000001FF\n";
    struct Image {
        const char *name;
        QByteArray bytes;
        double goalSeconds; // 0: none, the ratio is the goal
    };
    const Image images[] = {
        {"366-byte sketch", randomImage(366, 1), 0.5},
        {"2 KiB program + 512-byte boot block", boot, 1.0},
        {"the same, Intel HEX.hex", sparseHex, 0},
        {"full 32 KiB", randomImage(32768, 4), 0},
    };

    std::printf("kiplo-cli write --verify, ATmega328P, medians of 3 runs\n");
    for (const Image &image : images) {
        const QString path = dir.filePath(QString::fromLatin1(image.name).replace(QLatin1Char(' '), '_'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(image.bytes) != image.bytes.size())
            return 1;
        file.close();
        for (const Simulator::Adapter adapter :
             {Simulator::Adapter::Draining, Simulator::Adapter::Buffered}) {
            Figure figure;
            if (!measure(sim, path, Method::Bridge, adapter, 3, &figure))
                return 1;
            const QString goal = image.goalSeconds > 0 ? QStringLiteral("goal <= %1 s").arg(image.goalSeconds)
                                                       : QStringLiteral("goal ratio <= 1.05");
            std::printf("  async %d baud, %-8s %-36s %6.3f s, floor %6.3f s, ratio %.3f (%s)\n", baud,
                        adapter == Simulator::Adapter::Buffered ? "buffered" : "draining", image.name,
                        figure.median, figure.floor, figure.median / figure.floor, qPrintable(goal));
        }
    }
    // Several boards at once: a thread per port, so four take about as long as one.
    {
        const QStringList chips{"ATmega328P", "ATmega88", "ATmega168", "ATtiny85"};
        const QString path = dir.filePath(QStringLiteral("8k.bin"));
        QFile file(path);
        const QByteArray image = randomImage(8192, 5);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            return 1;
        file.close();
        auto timeBoards = [&](int count) {
            std::vector<double> seconds;
            for (int run = 0; run < 3; ++run) {
                QStringList ports;
                for (int i = 0; i < count; ++i) {
                    Simulator *board = Simulator::get(chips.at(i).toStdString());
                    board->factoryReset();
                    board->setLineRate(baud, Simulator::Adapter::Buffered);
                    ports << QStringLiteral("SIM:") + chips.at(i);
                }
                QBuffer in;
                QBuffer out;
                QBuffer err;
                in.open(QIODevice::ReadOnly);
                out.open(QIODevice::WriteOnly);
                err.open(QIODevice::WriteOnly);
                QElapsedTimer timer;
                timer.start();
                const int code = runCli({QStringLiteral("kiplo-cli"), QStringLiteral("--ports"),
                                         ports.join(QLatin1Char(',')), QStringLiteral("write"), path,
                                         QStringLiteral("--verify")},
                                        &in, &out, &err);
                seconds.push_back(code == 0 ? timer.nsecsElapsed() / 1e9 : -1);
            }
            std::sort(seconds.begin(), seconds.end());
            return seconds[1];
        };
        const double one = timeBoards(1);
        const double four = timeBoards(4);
        std::printf("  async %d baud, buffered, 8 KiB on 1 board %6.3f s, on 4 boards at once %6.3f s, "
                    "ratio %.3f (goal <= 1.3)\n",
                    baud, one, four, four / one);
        for (const QString &chip : chips)
            Simulator::get(chip.toStdString())->setLineRate(0);
    }

    Figure spi;
    const QString sketch = dir.filePath(QStringLiteral("366-byte_sketch"));
    if (!measure(sim, sketch, Method::Spi, Simulator::Adapter::Draining, 3, &spi))
        return 1;
    std::printf("  spi, delay %d us, %-36s %6.3f s, floor %6.3f s, ratio %.3f (goal ratio <= 1.10)\n",
                spiDelayUs, images[0].name, spi.median, spi.floor, spi.median / spi.floor);
    for (const Image *image : {&images[0], &images[3]}) {
        const QString path = dir.filePath(QString::fromLatin1(image->name).replace(QLatin1Char(' '), '_'));
        for (const Simulator::Adapter adapter :
             {Simulator::Adapter::Draining, Simulator::Adapter::Buffered}) {
            Figure figure;
            if (!measure(sim, path, Method::Bootloader, adapter, 3, &figure))
                return 1;
            std::printf("  stk500 boot loader %d baud, %-8s %-22s %6.3f s, floor %6.3f s, ratio %.3f (goal "
                        "ratio <= 1.05)\n",
                        baud, adapter == Simulator::Adapter::Buffered ? "buffered" : "draining", image->name,
                        figure.median, figure.floor, figure.median / figure.floor);
        }
    }
    sim->setLineRate(0);
    return 0;
}
