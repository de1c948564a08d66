// SPDX-License-Identifier: GPL-3.0-or-later
// How long showing a 128 KiB memory holds the GUI thread: a shown
// MemoryView, offscreen, is given an image with a sparse named map (about
// half of it named, in some 200 stretches) and then 100 differences;
// timed until the view has laid out and painted the result. Median of
// several runs, the view cleared between them.

#include "memoryview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int runs = 9;
const int imageSize = 128 * 1024;
const int pageSize = 256;

struct Memory {
    QByteArray bytes = QByteArray(imageSize, char(0xFF));
    MemoryStretches named;
    MemoryDifferences differences;
};

// Stretches of 16 to 512 bytes with gaps between them, as a HEX file with
// several sections gives, filled with noise; the differences fall inside them.
Memory sparseMemory()
{
    Memory memory;
    QRandomGenerator random(7);
    for (int at = 0; at < imageSize;) {
        const int length = qMin(imageSize - at, int(random.bounded(16, 513)));
        memory.named.append({at, length});
        for (int i = at; i < at + length; ++i)
            memory.bytes[i] = char(random.bounded(256));
        at += length + int(random.bounded(64, 641));
    }
    while (memory.differences.size() < 100) {
        const MemoryStretch &s = memory.named.at(int(random.bounded(memory.named.size())));
        const int address = s.start + int(random.bounded(s.length));
        const quint8 expected = quint8(memory.bytes.at(address));
        memory.differences.append({address, quint8(expected ^ 0x5A), expected});
    }
    return memory;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Memory memory = sparseMemory();

    MemoryView view;
    view.resize(view.sizeHint());
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        view.clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.showImage(QStringLiteral("FLASH bench.hex"), memory.bytes, memory.named, pageSize);
        view.showDifferences(memory.differences);
        // Runs the table's delayed layout and the paint it asked for.
        QCoreApplication::processEvents();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("show a 128 KiB image (%d named stretches, 100 differences) in a shown view: "
                "median %.1f ms (min %.1f, max %.1f, %d runs; goal < 100 ms)\n",
                memory.named.size(), ms[runs / 2], ms.front(), ms.back(), runs);
    return 0;
}
