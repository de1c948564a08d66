// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of the communication core against the simulator:
//  - one SPI exchange through SerialPort with the default 100 us delay (the
//    floor is 64 waits of 100 us = 6.4 ms) and with no delay;
//  - writing the whole 32 KiB flash of an ATmega328P and reading it back, with
//    the simulator answering at once (floor: the protocol's own waits, 9 ms
//    after Chip Erase and 5 ms per page) and throttled to 115200 baud (floor:
//    every byte sent and received at that rate, one exchange after the other,
//    plus the same waits).
// Medians of several runs; the machine's load shows in the busy-wait baseline.
#include "comthread.h"
#include "deviceinfo.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "serialport.h"
#include "simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename F> double median(int runs, F &&f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(f());
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double runJob(ComThread &com, bool write, const QByteArray &image)
{
    EventRecorder receiver(&com);
    QElapsedTimer timer;
    timer.start();
    const bool started = write ? com.startWrite(image, QByteArray()) : com.startReadFlash();
    if (!started || !receiver.waitFinished())
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    com.wait();
    return receiver.reports.last().result < 0 ? -1 : ms;
}

// Bytes on the line for writing and reading `pages` pages of `pageSize` bytes
// (32-byte padded blocks out, 4-byte frames and raw blocks back).
long writeLineBytes(int pages, int pageSize)
{
    const long padded = 32L * ((pageSize + 8 - 1) / 32 + 1);
    return 2 * (32 + 4) + long(pages) * (padded + 8);
}

long readLineBytes(int total, int block)
{
    return (32 + 4) + long(total / block) * (32 + 4 + block);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Simulator *sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    DeviceInfo info;
    info.name = QStringLiteral("ATmega328P");
    info.flashPageSize = 128;
    info.flashPageCount = 256;
    info.eepromPageSize = 4;
    info.eepromPageCount = 256;

    // SPI exchange through SerialPort.
    {
        SerialPort port;
        if (!port.open("SIM:ATmega328P", 115200)) {
            std::fprintf(stderr, "cannot open the simulator\n");
            return 1;
        }
        unsigned char reply[4];
        port.setSpiDelay(100);
        const double waitsAlone = median(101, [] {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 64; ++i)
                delayMicroseconds(100);
            return t.nsecsElapsed() / 1e3;
        });
        const double exchange = median(101, [&] {
            QElapsedTimer t;
            t.start();
            port.spiTransfer(reply, 0x30, 0x00, 0x01, 0x00);
            return t.nsecsElapsed() / 1e3;
        });
        std::printf("SPI exchange, delay 100 us: median %.0f us = %.3f x 6400 us (goal 1.00 .. 1.10); "
                    "the 64 waits alone take %.0f us here\n",
                    exchange, exchange / 6400.0, waitsAlone);
        port.setSpiDelay(0);
        const int count = 20000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i)
            port.spiTransfer(reply, 0x30, 0x00, 0x01, 0x00);
        std::printf("SPI exchange, delay 0: %.0f exchanges per second\n", count / (t.nsecsElapsed() / 1e9));
    }

    const QByteArray image = randomImage(32768, 1);
    const double waitsMs = 9 + 5.0 * 256;

    for (int baud : {0, 115200}) {
        sim->factoryReset();
        sim->setLineRate(baud);
        ComThread com;
        com.setDevice(info);
        if (!com.openPort({QStringLiteral("SIM:ATmega328P"), 115200, SynchMode::Async, 0, 100}) ||
            !com.resetTarget(false)) {
            std::fprintf(stderr, "cannot reach the simulated chip: %s\n", qPrintable(com.lastErrorText()));
            return 1;
        }
        const int runs = baud == 0 ? 5 : 3;
        const double writeMs = median(runs, [&] { return runJob(com, true, image); });
        const double readMs = median(runs, [&] { return runJob(com, false, image); });
        if (writeMs < 0 || readMs < 0) {
            std::fprintf(stderr, "a job failed\n");
            return 1;
        }
        if (baud == 0) {
            std::printf(
                "32 KiB write + read, instant bridge: %.0f ms + %.0f ms = %.0f ms; protocol waits %.0f ms; "
                "ratio %.3f (goal <= 1.10)\n",
                writeMs, readMs, writeMs + readMs, waitsMs, (writeMs + readMs) / waitsMs);
        } else {
            const double byteMs = 10.0 * 1000 / baud;
            const double writeFloor = writeLineBytes(256, 128) * byteMs + waitsMs;
            const double readFloor = readLineBytes(32768, 256) * byteMs;
            std::printf(
                "32 KiB at %d baud: write %.0f ms (floor %.0f ms), verify read %.0f ms (floor %.0f ms); "
                "total ratio %.3f (goal <= 1.05)\n",
                baud, writeMs, writeFloor, readMs, readFloor, (writeMs + readMs) / (writeFloor + readFloor));
        }
        com.closePort();
    }
    sim->setLineRate(0);
    return 0;
}
