// SPDX-License-Identifier: GPL-3.0-or-later
// simpty: one simulated chip and board behind a pseudo-terminal. Prints the
// path of the terminal's slave side and serves it until killed, so that any
// program that opens a serial port can talk to the board:
//
//   simpty --chip ATmega328P --board bootloader --reset-on-open
//   avrdude -c arduino -p m328p -P <path> -b 115200 -U flash:w:blink.hex:i
//
// A pseudo-terminal has no modem lines, so with --reset-on-open the board
// takes each opening of the slave side as its reset pulse, as an Arduino's
// DTR does when a port opens. The board talks at --baud only: a peer that
// sets its side to another rate gets nothing through, as from a real board.

#include "peerrate.h"
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string chip = Simulator::defaultChip();
    Simulator::Board board = Simulator::Board::Bootloader;
    int baud = -1; // -1: the board's usual rate
    bool resetOnOpen = false;
};

const char usage[] = "usage: simpty [--chip NAME] [--board bootloader|isp|mega|stk500v2|bridge|updi]\n"
                     "              [--baud RATE] [--reset-on-open]\n"
                     "Serves a simulated chip and board on a pseudo-terminal until killed.\n"
                     "  --chip           the simulated chip (default ATmega328P)\n"
                     "  --board          an Arduino boot loader (default), an Arduino with the ISP\n"
                     "                   sketch, an Arduino Mega's STK500 v2 boot loader, an STK500\n"
                     "                   v2 ISP programmer, the bridge, or the chip's UPDI pin on the\n"
                     "                   wire (the line at the rate the peer sets, 8E2, its echo)\n"
                     "  --baud           the board's rate and line timing (default 19200 for the\n"
                     "                   sketch, 115200 for the others; 0: any rate, no timing)\n"
                     "  --reset-on-open  the board is reset whenever a program opens the terminal\n";

bool parse(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--chip" && hasValue) {
            options->chip = argv[++i];
        } else if (arg == "--board" && hasValue) {
            const std::string board = argv[++i];
            if (board == "bootloader")
                options->board = Simulator::Board::Bootloader;
            else if (board == "isp")
                options->board = Simulator::Board::IspSketch;
            else if (board == "mega")
                options->board = Simulator::Board::MegaBootloader;
            else if (board == "stk500v2")
                options->board = Simulator::Board::Stk500v2Programmer;
            else if (board == "bridge")
                options->board = Simulator::Board::Bridge;
            else if (board == "updi")
                options->board = Simulator::Board::Updi;
            else
                return false;
        } else if (arg == "--baud" && hasValue) {
            char *end = nullptr;
            const long baud = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || baud < 0 || baud > 4000000)
                return false;
            options->baud = static_cast<int>(baud);
        } else if (arg == "--reset-on-open") {
            options->resetOnOpen = true;
        } else {
            return false;
        }
    }
    return true;
}

const struct {
    speed_t code;
    int baud;
} rates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},      {B9600, 9600},     {B19200, 19200},
             {B38400, 38400},   {B57600, 57600},   {B115200, 115200},  {B230400, 230400}, {B460800, 460800},
             {B500000, 500000}, {B921600, 921600}, {B1000000, 1000000}};

// Writes everything, or gives up after a second without progress (nobody reads).
void writeAll(int fd, const unsigned char *data, int count)
{
    while (count > 0) {
        const ssize_t n = write(fd, data, size_t(count));
        if (n > 0) {
            data += n;
            count -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0)
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    Simulator *sim = Simulator::get(options.chip);
    if (!sim) {
        std::fprintf(stderr, "simpty: the simulator knows no chip %s\n", options.chip.c_str());
        return 1;
    }
    if (options.baud < 0) {
        options.baud = options.board == Simulator::Board::Bridge      ? 0
                       : options.board == Simulator::Board::IspSketch ? 19200
                                                                      : 115200;
    }
    sim->setLineRate(options.baud, Simulator::Adapter::Buffered);
    const bool updi = options.board == Simulator::Board::Updi;
    sim->setBoardBaud(options.board == Simulator::Board::Bridge || updi ? 0 : options.baud);
    std::unique_ptr<SerialLine> line(openSimulatorLine(options.chip, options.board));
    if (!line) {
        std::fprintf(stderr, "simpty: the simulated line of %s is in use\n", options.chip.c_str());
        return 1;
    }
    // A pseudo-terminal keeps no parity: the peer of a UPDI chip is taken to
    // send the 8E2 frames it takes.
    if (updi) {
        line->setFraming(SerialLine::Framing::EightEven2);
        line->setLineSettings(options.baud);
    }
    line->setTimeouts(100, 0, 0);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("simpty: pseudo-terminal");
        return 1;
    }
    const std::string slave = ptsname(master);
    // Raw and at the board's rate from the start, so that nothing the board
    // sends before the peer sets its side up is changed or echoed.
    const int slaveFd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slaveFd < 0 || tcgetattr(slaveFd, &raw) != 0) {
        std::perror("simpty: pseudo-terminal");
        return 1;
    }
    cfmakeraw(&raw);
    for (const auto &rate : rates) {
        if (rate.baud == options.baud)
            cfsetspeed(&raw, rate.code);
    }
    tcsetattr(slaveFd, TCSANOW, &raw);
    close(slaveFd);
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    // Board to peer; what the board sends while nobody has the terminal open is lost.
    std::atomic<bool> peerOpen{false};
    std::thread toPeer([&] {
        unsigned char buffer[4096];
        for (;;) {
            int n = line->read(buffer, 1);
            if (n < 0)
                return;
            const int waiting = n > 0 ? line->bytesWaiting() : 0;
            if (waiting > 0) {
                const int more = line->read(buffer + 1, std::min(waiting, int(sizeof buffer) - 1));
                n += std::max(more, 0);
            }
            if (n > 0 && peerOpen)
                writeAll(master, buffer, n);
        }
    });
    toPeer.detach();

    // Peer to board. The master side reports a hang-up while no one has the
    // slave side open, so an open shows as the hang-up clearing.
    int rate = -1;
    unsigned char buffer[4096];
    for (;;) {
        // While the slave side is closed the hang-up returns at once; its
        // end shows as a poll that does not.
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, peerOpen ? 100 : 0) < 0 && errno != EINTR)
            break;
        if (p.revents & POLLHUP) {
            peerOpen = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!peerOpen) {
            peerOpen = true;
            if (options.resetOnOpen) {
                line->setDtr(true);
                line->setDtr(false);
            }
        }
        if (!(p.revents & POLLIN))
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const int peer = peerRate(master);
        if (peer != rate) {
            rate = peer;
            line->setLineSettings(rate);
        }
        line->write(buffer, static_cast<int>(n));
    }
    std::perror("simpty: poll");
    // The board thread still reads the line: end without destroying what it uses.
    std::fflush(stderr);
    std::_Exit(1);
}
