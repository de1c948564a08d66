// kiplo-cli write of a full 32 KiB image with --verify on SIM:ATmega328P, the
// simulated line throttled to 115200 baud, against the line-time floor: every
// byte sent and received at 10 bits per byte, one exchange after the other,
// plus the protocol's waits (9 ms after Chip Erase, 5 ms after each page).
#include "runcli.h"
#include "simulator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int baud = 115200;
constexpr int runs = 3;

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Simulator *sim = Simulator::get("ATmega328P");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.bin"));
    QByteArray image(sim->flashSize(), '\0');
    std::mt19937 generator(1);
    for (char &c : image)
        c = char(generator() & 0xFF);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return 1;
    file.close();

    std::vector<double> seconds;
    double floorSeconds = 0;
    for (int run = 0; run < runs; ++run) {
        sim->factoryReset();
        sim->setLineRate(baud);
        QBuffer in;
        QBuffer out;
        QBuffer err;
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QElapsedTimer timer;
        timer.start();
        const int code =
            runCli({QStringLiteral("kiplo-cli"), QStringLiteral("--port"), QStringLiteral("SIM:ATmega328P"),
                    QStringLiteral("--quiet"), QStringLiteral("write"), path, QStringLiteral("--verify")},
                   &in, &out, &err);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        if (code != 0) {
            std::fprintf(stderr, "kiplo-cli failed (%d): %s\n", code, err.data().constData());
            return 1;
        }
        const std::vector<uint8_t> written = sim->writtenBytes();
        const long sent = long(written.size());
        const long received = repliedBytes(written);
        const int pages = image.size() / sim->flashPageSize();
        floorSeconds = double(sent + received) * 10 / baud + 0.009 + 0.005 * pages;
        if (run == 0)
            std::printf("bytes on the line: %ld sent, %ld received; %d pages\n", sent, received, pages);
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("write --verify of %d bytes at %d baud: median %.3f s over %d runs (min %.3f, max %.3f)\n",
                int(image.size()), baud, median, runs, seconds.front(), seconds.back());
    std::printf("line-time floor: %.3f s\n", floorSeconds);
    std::printf("ratio: %.3f (goal <= 1.05)\n", median / floorSeconds);
    return 0;
}
