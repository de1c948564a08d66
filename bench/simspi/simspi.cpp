// Cost of the simulator on the paths the program times: one bit-banged SPI
// exchange with the default 100 us clock delay (the floor is 6.4 ms of
// waiting; the goal is within 1.10 times that), the modem calls alone, and a
// command round trip through the bridge in instant mode. Prints medians.
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void busyWait(int us)
{
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(us);
    while (Clock::now() < end) {
    }
}

bool spiExchange(SerialLine &line, const unsigned char out[4], int delayUs)
{
    for (int k = 0; k < 4; ++k) {
        for (int bit = 7; bit >= 0; --bit) {
            unsigned status = 0;
            if (!line.setRts(out[k] >> bit & 1) || !line.setDtr(true))
                return false;
            if (delayUs)
                busyWait(delayUs);
            if (!line.modemStatus(&status) || !line.setDtr(false))
                return false;
            if (delayUs)
                busyWait(delayUs);
        }
    }
    return true;
}

template <typename F> double medianUs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    Simulator::get(Simulator::defaultChip())->factoryReset();
    std::unique_ptr<SerialLine> line(openSimulatorLine("SIM"));
    if (!line) {
        std::fprintf(stderr, "cannot open SIM\n");
        return 1;
    }
    line->setTimeouts(20, 20, 1000);
    const unsigned char readSignature[4] = {0x30, 0x00, 0x01, 0x00};

    // The busy waits alone, timed the same way, show what the machine adds.
    const double waits = medianUs(200, [] {
        for (int i = 0; i < 64; ++i)
            busyWait(100);
    });
    const double exchange = medianUs(200, [&] { spiExchange(*line, readSignature, 100); });
    std::printf("SPI exchange, 100 us delay: median %.1f us = %.3f x 6400 us (goal <= 1.10); "
                "the 64 waits alone: median %.1f us, exchange / waits = %.3f\n",
                exchange, exchange / 6400.0, waits, exchange / waits);
    const double bare = medianUs(2000, [&] { spiExchange(*line, readSignature, 0); });
    std::printf("SPI exchange, no delay: median %.2f us, %.3f us per modem call\n", bare, bare / 128.0);

    unsigned char block[32];
    for (int p = 0; p < 32; ++p)
        block[p] = p % 4 < 2 ? 0xFF : p % 4 == 2 ? 0xCC : 0xAA;
    block[29] = 0x14;
    block[30] = 0x00;
    block[31] = 0x00;
    unsigned char reply[4];
    const double roundTrip = medianUs(2000, [&] {
        line->write(block, 32);
        line->read(reply, 4);
    });
    std::printf("bridge command round trip, instant mode: median %.2f us\n", roundTrip);
    return 0;
}
