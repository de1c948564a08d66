// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the image reader's and writer's throughput: raw binary files of
// 100 MB that pass through the HEX parser first (no line break at all, and one
// line per byte), a HEX image as large as the reader takes, and encoding one.
// Each figure is the median of five runs; peak memory shows the loads stay
// linear.
#include "hexreader.h"
#include "hexwriter.h"
#include "imageload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

const int runs = 5;

double medianSeconds(const std::function<void()> &work)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[runs / 2];
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Writes content to a file, frees it, then times loading the file back.
bool benchRawLoad(const QString &path, const char *label, QByteArray content)
{
    const qint64 size = content.size();
    if (!writeFile(path, content))
        return false;
    content = QByteArray();
    bool ok = true;
    const double seconds = medianSeconds([&] {
        const ImageLoad load = loadImageFile(path);
        ok = ok && load.status == ImageLoad::Loaded && load.data.size() == size;
    });
    std::printf("read  %-34s %8.1f MB/s  (%.3f s)%s\n", label, size / 1e6 / seconds, seconds,
                ok ? "" : "  WRONG RESULT");
    return QFile::remove(path);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int hundredMb = 100 * 1000 * 1000;

    QByteArray noLineBreak(hundredMb, '\0');
    QRandomGenerator noise(1);
    for (char &c : noLineBreak) {
        c = char(noise.bounded(256));
        if (c == '\n')
            c = ':';
    }
    if (!benchRawLoad(dir.filePath(QStringLiteral("noline.bin")), "100 MB raw, no line break",
                      std::move(noLineBreak)))
        return 1;
    QByteArray linePerByte(hundredMb, '\n');
    for (int i = 0; i < linePerByte.size(); i += 2)
        linePerByte[i] = ':';
    // One byte that text never holds: a binary image, not a text file.
    linePerByte[0] = '\0';
    if (!benchRawLoad(dir.filePath(QStringLiteral("lines.bin")), "100 MB raw, one line per byte",
                      std::move(linePerByte)))
        return 1;

    QByteArray image(imageCapacity, '\0');
    QRandomGenerator generator(2);
    for (char &c : image)
        c = char(generator.bounded(256));
    const auto *imageBytes = reinterpret_cast<const unsigned char *>(image.constData());
    QByteArray text;
    encodeHex(imageBytes, image.size(), text);

    const int repeats = 200;
    {
        QByteArray buffer(imageCapacity, '\0');
        bool ok = true;
        const double seconds = medianSeconds([&] {
            for (int i = 0; i < repeats; ++i)
                ok = ok && parseHex(text, reinterpret_cast<unsigned char *>(buffer.data()), imageCapacity) ==
                               imageCapacity;
        });
        std::printf("read  %-34s %8.1f MB/s of text, %.1f MB/s of image%s\n", "256 KiB HEX image (parseHex)",
                    double(text.size()) * repeats / 1e6 / seconds,
                    double(image.size()) * repeats / 1e6 / seconds, ok ? "" : "  WRONG RESULT");
    }
    {
        QByteArray out;
        const double seconds = medianSeconds([&] {
            for (int i = 0; i < repeats; ++i)
                encodeHex(imageBytes, image.size(), out);
        });
        std::printf("write %-34s %8.1f MB/s of text, %.1f MB/s of image\n", "256 KiB image (encodeHex)",
                    double(out.size()) * repeats / 1e6 / seconds,
                    double(image.size()) * repeats / 1e6 / seconds);
    }
    {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.hex")));
        const int fileRepeats = 20;
        bool ok = true;
        const double seconds = medianSeconds([&] {
            for (int i = 0; i < fileRepeats; ++i)
                ok = ok && writeHexFile(path.constData(), imageBytes, image.size()) == text.size();
        });
        std::printf("write %-34s %8.1f MB/s of text%s\n", "256 KiB image (writeHexFile)",
                    double(text.size()) * fileRepeats / 1e6 / seconds, ok ? "" : "  WRONG RESULT");
    }
    std::printf("peak memory %ld MB\n", peakRssMb());
    return 0;
}
