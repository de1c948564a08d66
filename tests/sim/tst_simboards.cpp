// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <QtTest>

#include <chrono>
#include <memory>

using Bytes = std::vector<uint8_t>;
using Board = Simulator::Board;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Simulator::Board)
Q_DECLARE_METATYPE(Simulator::Adapter)

namespace QTest {
template <> char *toString(const Bytes &bytes)
{
    return toString(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size())).toHex(' '));
}
} // namespace QTest

namespace {

using namespace std::chrono_literals;

constexpr uint8_t eop = 0x20;
const Bytes inSyncOk = {0x14, 0x10};
const std::string greeting = "Hello from ATmega328P\r\n";

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

Bytes pattern(int count, int seed)
{
    Bytes bytes(count);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

Bytes slice(const Bytes &bytes, int from, int count)
{
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// STK500 commands as the PC sends them, each with its 0x20.
Bytes loadAddress(int word)
{
    return {'U', static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), eop};
}

Bytes programPage(char memtype, const Bytes &data)
{
    const int n = static_cast<int>(data.size());
    return concat(
        {{'d', static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), static_cast<uint8_t>(memtype)},
         data,
         {eop}});
}

Bytes readPage(char memtype, int n)
{
    return {'t', static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), static_cast<uint8_t>(memtype), eop};
}

Bytes universal(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return {'V', a, b, c, d, eop};
}

// Set Device as avrdude sends it for the ATmega328P: 128-byte pages, 1 KiB EEPROM.
Bytes setDevice(int pageSize = 128, int eepromSize = 1024, uint8_t deviceCode = 0x86)
{
    Bytes b = {'B', deviceCode, 0, 0, 1, 1, 1, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF};
    b.push_back(static_cast<uint8_t>(pageSize >> 8));
    b.push_back(static_cast<uint8_t>(pageSize));
    b.push_back(static_cast<uint8_t>(eepromSize >> 8));
    b.push_back(static_cast<uint8_t>(eepromSize));
    b.insert(b.end(), {0x00, 0x00, 0x80, 0x00, eop});
    return b;
}

// An ATmega328P on a board, factory fresh unless told, with short board
// times, and a small STK500 client on its line.
struct Bench {
    explicit Bench(Board board, bool fresh = true) : sim(Simulator::get("ATmega328P"))
    {
        if (fresh)
            sim->factoryReset();
        Simulator::BoardTimes times;
        times.startDelay = 20ms;
        times.programEnableDelay = 5ms;
        times.commitDelay = 1ms;
        times.eepromByteDelay = 1ms;
        sim->setBoardTimes(times);
        line.reset(openSimulatorLine("ATmega328P", board));
        if (line)
            line->setTimeouts(150, 20, 1000);
    }

    Bytes read(int count)
    {
        Bytes reply(count);
        const int n = line->read(reply.data(), count);
        reply.resize(n < 0 ? 0 : n);
        return reply;
    }

    Bytes exchange(const Bytes &out, int replyBytes)
    {
        if (line->write(out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size()))
            return {};
        return read(replyBytes);
    }

    void resetPulse()
    {
        line->setDtr(true);
        line->setDtr(false);
    }

    // Resets the board and synchronises with its boot loader.
    bool startLoader()
    {
        resetPulse();
        return exchange({'0', eop}, 2) == inSyncOk;
    }

    // The boot loader started, or the sketch in programming mode.
    bool ready(Board board)
    {
        return board == Board::Bootloader ? startLoader() : exchange({'P', eop}, 2) == inSyncOk;
    }

    Simulator *sim;
    std::unique_ptr<SerialLine> line;
};

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// An STK500 version 2 message of this body, sequence number seq.
Bytes message(uint8_t seq, const Bytes &body)
{
    Bytes out = {0x1B, seq, uint8_t(body.size() >> 8), uint8_t(body.size()), 0x0E};
    out.insert(out.end(), body.begin(), body.end());
    uint8_t sum = 0;
    for (uint8_t b : out)
        sum ^= b;
    out.push_back(sum);
    return out;
}

// Program Flash of these bytes, as avrdude sends it.
Bytes programFlash(const Bytes &data)
{
    return concat(
        {{0x13, uint8_t(data.size() >> 8), uint8_t(data.size()), 0xC1, 10, 0x40, 0x4C, 0x20, 0, 0}, data});
}

} // namespace

class TestSimBoards : public QObject
{
    Q_OBJECT
private slots:
    void bootloaderCommands_data();
    void bootloaderCommands();
    void bootloaderPages();
    void bootloaderPageEdges();
    void bootloaderPageTimes();
    void bootloaderStartUp();
    void bootloaderTimeOut_data();
    void bootloaderTimeOut();
    void resetPulses();
    void chipSharedBetweenBoards();
    void sketchCommands_data();
    void sketchCommands();
    void sketchProgramming();
    void sketchSerialBufferOverflows();
    void sketchHangsWithoutSpi();
    void sketchTargetLockedOut();
    void megaBootloaderAnswers_data();
    void megaBootloaderAnswers();
    void megaBootloaderErasesAtItsCounter();
    void faults_data();
    void faults();
    void boardBaud();
    void lineRate_data();
    void lineRate();
};

void TestSimBoards::bootloaderCommands_data()
{
    QTest::addColumn<Bytes>("command");
    QTest::addColumn<Bytes>("reply");
    QTest::newRow("get sync") << Bytes{'0', eop} << inSyncOk;
    QTest::newRow("major version") << Bytes{'A', 0x81, eop} << Bytes{0x14, 8, 0x10};
    QTest::newRow("minor version") << Bytes{'A', 0x82, eop} << Bytes{0x14, 0, 0x10};
    QTest::newRow("other parameter") << Bytes{'A', 0x80, eop} << Bytes{0x14, 3, 0x10};
    QTest::newRow("set device") << setDevice() << inSyncOk;
    QTest::newRow("set device ext") << Bytes{'E', 5, 4, 0xD7, 0xC2, 0, eop} << inSyncOk;
    QTest::newRow("enter programming mode") << Bytes{'P', eop} << inSyncOk;
    QTest::newRow("universal, no ISP") << universal(0x30, 0, 0, 0) << Bytes{0x14, 0, 0x10};
    QTest::newRow("read signature") << Bytes{'u', eop} << Bytes{0x14, 0x1E, 0x95, 0x0F, 0x10};
    QTest::newRow("sign-on, unknown") << Bytes{'1', eop} << inSyncOk;
    QTest::newRow("unknown") << Bytes{0x99, eop} << inSyncOk;
}

void TestSimBoards::bootloaderCommands()
{
    QFETCH(Bytes, command);
    QFETCH(Bytes, reply);
    Bench bench(Board::Bootloader);
    bench.sim->setFlash({1, 2, 3});
    QVERIFY(bench.startLoader());
    QCOMPARE(bench.exchange(command, reply.size()), reply);
    QCOMPARE(bench.sim->flash()[0], uint8_t(1)); // a boot loader has no chip erase
    QCOMPARE(bench.exchange({'0', eop}, 2), inSyncOk);
}

void TestSimBoards::bootloaderPages()
{
    Bench bench(Board::Bootloader);
    const Bytes before = pattern(512, 1);
    bench.sim->setFlash(before);
    bench.sim->setEeprom(pattern(64, 2));
    QVERIFY(bench.startLoader());

    // Page 1 (word 64) is sent whole; page 2 with only its first half: the
    // boot loader erases the page it writes, and no other.
    const Bytes page = pattern(128, 3);
    QCOMPARE(bench.exchange(loadAddress(64), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', page), 2), inSyncOk);
    QCOMPARE(bench.exchange(loadAddress(128), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', slice(page, 0, 64)), 2), inSyncOk);
    QCOMPARE(bench.exchange(loadAddress(64), 2), inSyncOk);
    QCOMPARE(bench.exchange(readPage('F', 128), 130), concat({{0x14}, page, {0x10}}));
    const Bytes flash = bench.sim->flash();
    QCOMPARE(slice(flash, 0, 128), slice(before, 0, 128));
    QCOMPARE(slice(flash, 128, 128), page);
    QCOMPARE(slice(flash, 256, 128), concat({slice(page, 0, 64), Bytes(64, 0xFF)}));
    QCOMPARE(slice(flash, 384, 128), slice(before, 384, 128));

    // EEPROM: the word address 5 is byte 10; bytes around it stay.
    const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
    const Bytes eeprom = pattern(64, 2);
    const Bytes expected = concat({slice(eeprom, 8, 2), data, slice(eeprom, 15, 1)});
    QCOMPARE(bench.exchange(loadAddress(5), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('E', data), 2), inSyncOk);
    QCOMPARE(bench.exchange(loadAddress(4), 2), inSyncOk);
    QCOMPARE(bench.exchange(readPage('E', 8), 10), concat({{0x14}, expected, {0x10}}));
    QCOMPARE(slice(bench.sim->eeprom(), 8, 8), expected);
}

void TestSimBoards::bootloaderPageEdges()
{
    Bench bench(Board::Bootloader);
    const Bytes before = pattern(32768, 5);
    bench.sim->setFlash(before);
    QVERIFY(bench.startLoader());
    const Bytes a = pattern(128, 10);
    const Bytes b = pattern(128, 20);

    // 256 bytes at the last page: the page buffer takes each word once, so
    // the first 128 bytes make the page and the rest is dropped.
    QCOMPARE(bench.exchange(loadAddress(0x3FC0), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', concat({a, b})), 2), inSyncOk);
    QCOMPARE(slice(bench.sim->flash(), 0x7F80, 128), a);
    QCOMPARE(slice(bench.sim->flash(), 0, 128), slice(before, 0, 128));

    // An address past the end wraps to the start, also for a read that runs over.
    QCOMPARE(bench.exchange(loadAddress(0x4000), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', b), 2), inSyncOk);
    QCOMPARE(slice(bench.sim->flash(), 0, 128), b);
    QCOMPARE(bench.exchange(loadAddress(0x3FFF), 2), inSyncOk);
    QCOMPARE(bench.exchange(readPage('F', 4), 6), Bytes({0x14, a[126], a[127], b[0], b[1], 0x10}));

    // An odd length leaves the page erased, and the board hangs after 0x14
    // until its watchdog starts the application.
    QCOMPARE(bench.exchange(loadAddress(64), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', slice(a, 0, 3)), 4), Bytes{0x14});
    QCOMPARE(slice(bench.sim->flash(), 128, 128), Bytes(128, 0xFF));
    QCOMPARE(bench.exchange({'0', eop}, 2), Bytes());

    // A length over 256 counts in its low byte: the data bytes beyond it come
    // where 0x20 should, and the application starts without an answer.
    QVERIFY(bench.startLoader());
    QCOMPARE(bench.exchange(loadAddress(0), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', pattern(0x180, 0x55)), 30), text(greeting));
    QCOMPARE(slice(bench.sim->flash(), 0, 128), b);
}

void TestSimBoards::bootloaderPageTimes()
{
    Bench bench(Board::Bootloader);
    Simulator::BoardTimes times = bench.sim->boardTimes();
    times.pageWrite = 400ms;
    times.eepromByte = 100ms;
    bench.sim->setBoardTimes(times);
    QVERIFY(bench.startLoader());

    // 0x14 as the page is taken, 0x10 once it is written; a purge in between
    // does not take the 0x10 still to come.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(bench.exchange(programPage('F', pattern(128, 1)), 2), Bytes{0x14});
    QVERIFY(bench.line->purge());
    QCOMPARE(bench.read(1), Bytes());
    bench.line->setTimeouts(1000, 20, 1000);
    QCOMPARE(bench.read(1), Bytes{0x10});
    QVERIFY(elapsedMs(timer) >= 400);

    // Four EEPROM bytes take four byte times.
    timer.restart();
    QCOMPARE(bench.exchange(programPage('E', {1, 2, 3, 4}), 2), inSyncOk);
    QVERIFY(elapsedMs(timer) >= 400);
    bench.line->setTimeouts(150, 20, 1000);

    // A dropped response is the whole response, its two parts.
    bench.sim->dropReplies(1);
    QCOMPARE(bench.exchange(programPage('F', pattern(128, 2)), 2), Bytes());
    QCOMPARE(slice(bench.sim->flash(), 0, 128), pattern(128, 2));
    QCOMPARE(bench.exchange({'0', eop}, 2), inSyncOk);
}

void TestSimBoards::bootloaderStartUp()
{
    Bench bench(Board::Bootloader);
    bench.sim->setFlash({0x0C, 0x94});

    // While the boot loader starts its UART keeps three bytes: "0 0" of
    // "0 0 ", so the first Get Sync is answered and the second waits for its 0x20.
    bench.resetPulse();
    QCOMPARE(bench.exchange({'0', eop, '0', eop}, 4), inSyncOk);
    QCOMPARE(bench.exchange({eop}, 2), inSyncOk);

    // A byte where 0x20 belongs starts the application, which greets and echoes.
    QCOMPARE(bench.exchange({'0', '0'}, 23), text(greeting));
    QCOMPARE(bench.exchange(text("hi"), 2), text("hi"));
    bench.sim->targetSends(text("tick"));
    QCOMPARE(bench.read(4), text("tick"));

    // Leaving programming mode starts the application as well.
    QVERIFY(bench.startLoader());
    QCOMPARE(bench.exchange({'Q', eop}, 2), inSyncOk);
    QCOMPARE(bench.read(23), text(greeting));
}

void TestSimBoards::bootloaderTimeOut_data()
{
    QTest::addColumn<Bytes>("flash");
    QTest::addColumn<Bytes>("output");
    QTest::newRow("application greets") << Bytes{0x0C, 0x94} << text(greeting);
    QTest::newRow("blank flash, silent") << Bytes{} << Bytes();
}

void TestSimBoards::bootloaderTimeOut()
{
    QFETCH(Bytes, flash);
    QFETCH(Bytes, output);
    Bench bench(Board::Bootloader);
    Simulator::BoardTimes times = bench.sim->boardTimes();
    times.watchdog = 200ms;
    bench.sim->setBoardTimes(times);
    bench.sim->setFlash(flash);
    QVERIFY(bench.startLoader());

    // Without a byte for the watchdog period the application starts, after
    // the start delay that follows every reset.
    QElapsedTimer timer;
    timer.start();
    bench.line->setTimeouts(600, 20, 1000);
    QCOMPARE(bench.read(30), output);
    if (!output.empty())
        QVERIFY(elapsedMs(timer) >= 200);
    bench.line->setTimeouts(150, 20, 1000);
    const Bytes echo = flash.empty() ? Bytes() : Bytes({'0', eop});
    QCOMPARE(bench.exchange({'0', eop}, 2), echo);
    QVERIFY(bench.startLoader());
}

void TestSimBoards::resetPulses()
{
    {
        Bench bench(Board::Bootloader);
        // DTR and RTS both reach the capacitor: one pulse while either is asserted.
        QVERIFY(bench.line->setDtr(true));
        QVERIFY(bench.line->setRts(true));
        QVERIFY(bench.line->setDtr(false));
        QVERIFY(bench.line->setRts(false));
        QCOMPARE(bench.sim->resetCount(), 1);
        QVERIFY(bench.line->setRts(true));
        QCOMPARE(bench.sim->resetCount(), 2);
        QVERIFY(bench.line->setDtr(true));
        QCOMPARE(bench.sim->resetCount(), 2);
        QVERIFY(bench.line->setRts(false));
        QVERIFY(bench.line->setDtr(false));
        QCOMPARE(bench.exchange({'0', eop}, 2), inSyncOk);
        bench.sim->clearLog();
        QCOMPARE(bench.sim->resetCount(), 0);
    }

    // The sketch's board counts the pulses and goes on as it was.
    Bench sketch(Board::IspSketch);
    QCOMPARE(sketch.exchange({'P', eop}, 2), inSyncOk);
    sketch.resetPulse();
    QCOMPARE(sketch.sim->resetCount(), 1);
    QCOMPARE(sketch.exchange({'u', eop}, 5), Bytes({0x14, 0x1E, 0x95, 0x0F, 0x10}));
    unsigned status = 0;
    QVERIFY(sketch.line->modemStatus(&status));
    QCOMPARE(status, 0u);
}

void TestSimBoards::chipSharedBetweenBoards()
{
    Simulator *sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    const Bytes page = pattern(128, 9);

    // An EEPROM byte written by the bridge...
    std::unique_ptr<SerialLine> line(openSimulatorLine("ATmega328P"));
    const Bytes frames = {0xFF, 0xFF, 0xCC, 0xAA, 0xFF, 0xFF, 0xCC, 0xAA, 0xFF, 0xFF, 0xCC,
                          0xAA, 0xFF, 0xFF, 0xCC, 0xAA, 0xFF, 0xFF, 0xCC, 0xAA, 0xFF, 0xFF,
                          0xCC, 0xAA, 0xAC, 0x53, 0x00, 0x00, 0xC0, 0x00, 0x03, 0x77};
    QCOMPARE(line->write(frames.data(), 32), 32);
    line.reset();
    QCOMPARE(sim->eeprom()[3], uint8_t(0x77));

    // ...reads back through the boot loader, which writes a flash page...
    {
        Bench bench(Board::Bootloader, false);
        QVERIFY(bench.startLoader());
        QCOMPARE(bench.exchange(readPage('E', 4), 6), Bytes({0x14, 0xFF, 0xFF, 0xFF, 0x77, 0x10}));
        QCOMPARE(bench.exchange(programPage('F', page), 2), inSyncOk);
    }
    // ...that the sketch reads over ISP.
    line.reset(openSimulatorLine("ATmega328P", Board::IspSketch));
    line->setTimeouts(150, 20, 1000);
    const Bytes out = concat({{'P', eop}, readPage('F', 128)});
    QCOMPARE(line->write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    Bytes in(132);
    QCOMPARE(line->read(in.data(), 132), 132);
    QCOMPARE(in, concat({inSyncOk, {0x14}, page, {0x10}}));
    line.reset();

    // The bridge comes back at its power-up, the target in reset.
    line.reset(openSimulatorLine("ATmega328P"));
    QCOMPARE(sim->bridgeState(), 0);
    QVERIFY(!sim->targetRunning());
}

void TestSimBoards::sketchCommands_data()
{
    QTest::addColumn<Bytes>("command");
    QTest::addColumn<Bytes>("reply");
    QTest::newRow("get sync") << Bytes{'0', eop} << inSyncOk;
    QTest::newRow("get sync without 0x20") << Bytes{'0', '0'} << Bytes{0x15};
    QTest::newRow("lone 0x20") << Bytes{eop} << Bytes{0x15};
    QTest::newRow("sign-on") << Bytes{'1', eop} << concat({{0x14}, text("AVR ISP"), {0x10}});
    QTest::newRow("hardware version") << Bytes{'A', 0x80, eop} << Bytes{0x14, 2, 0x10};
    QTest::newRow("major version") << Bytes{'A', 0x81, eop} << Bytes{0x14, 1, 0x10};
    QTest::newRow("minor version") << Bytes{'A', 0x82, eop} << Bytes{0x14, 18, 0x10};
    QTest::newRow("programmer type") << Bytes{'A', 0x93, eop} << Bytes{0x14, 'S', 0x10};
    QTest::newRow("other parameter") << Bytes{'A', 0x98, eop} << Bytes{0x14, 0, 0x10};
    QTest::newRow("set device ext") << Bytes{'E', 5, 4, 0xD7, 0xC2, 0, eop} << inSyncOk;
    QTest::newRow("unknown") << Bytes{0x99, eop} << Bytes{0x12};
    QTest::newRow("unknown without 0x20") << Bytes{0x99, 0x99} << Bytes{0x15};
    QTest::newRow("page of another memory") << Bytes{'d', 0, 2, 'X'} << Bytes{0x11};
    QTest::newRow("EEPROM page over the size") << Bytes{'d', 0, 8, 'E', eop} << Bytes{0x14, 0x11};
}

void TestSimBoards::sketchCommands()
{
    QFETCH(Bytes, command);
    QFETCH(Bytes, reply);
    Bench bench(Board::IspSketch);
    QCOMPARE(bench.exchange(setDevice(128, 4), 2), inSyncOk);
    QCOMPARE(bench.exchange(command, reply.size()), reply);
    QCOMPARE(bench.exchange({'0', eop}, 2), inSyncOk);
}

void TestSimBoards::sketchProgramming()
{
    Bench bench(Board::IspSketch);
    bench.sim->setFlash(pattern(512, 4));
    bench.sim->setEeprom(pattern(64, 6));
    QVERIFY(bench.sim->targetRunning());
    QCOMPARE(bench.exchange(setDevice(), 2), inSyncOk);
    QCOMPARE(bench.exchange({'P', eop}, 2), inSyncOk);
    QVERIFY(!bench.sim->targetRunning());

    // Everything ISP does goes through Universal: signature, fuses, chip erase.
    QCOMPARE(bench.exchange({'u', eop}, 5), Bytes({0x14, 0x1E, 0x95, 0x0F, 0x10}));
    QCOMPARE(bench.exchange(universal(0x30, 0, 1, 0), 3), Bytes({0x14, 0x95, 0x10}));
    QCOMPARE(bench.exchange(universal(0xAC, 0xA0, 0, 0xE2), 3), Bytes({0x14, 0x00, 0x10}));
    QCOMPARE(bench.exchange(universal(0x50, 0, 0, 0), 3), Bytes({0x14, 0xE2, 0x10}));
    QCOMPARE(bench.exchange(universal(0xAC, 0x80, 0, 0), 3), Bytes({0x14, 0x00, 0x10}));
    QCOMPARE(bench.sim->flash(), Bytes(32768, 0xFF));
    QCOMPARE(bench.sim->eeprom(), Bytes(1024, 0xFF));
    QCOMPARE(bench.sim->fuses()[0], uint8_t(0xE2));

    // 128 bytes from the middle of page 0 run into page 1: the sketch commits
    // each page as its address moves on.
    bench.sim->clearLog();
    const Bytes data = pattern(128, 8);
    QCOMPARE(bench.exchange(loadAddress(32), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('F', data), 2), inSyncOk);
    QCOMPARE(slice(bench.sim->flash(), 64, 128), data);
    QCOMPARE(slice(bench.sim->flash(), 0, 64), Bytes(64, 0xFF));
    std::vector<int> commits;
    for (const auto &instruction : bench.sim->spiInstructions()) {
        if (instruction[0] == 0x4C)
            commits.push_back(instruction[1] << 8 | instruction[2]);
    }
    QCOMPARE(commits, std::vector<int>({0, 64}));
    QCOMPARE(bench.exchange(loadAddress(32), 2), inSyncOk);
    QCOMPARE(bench.exchange(readPage('F', 128), 130), concat({{0x14}, data, {0x10}}));

    // EEPROM byte by byte at twice the word address.
    QCOMPARE(bench.exchange(loadAddress(4), 2), inSyncOk);
    QCOMPARE(bench.exchange(programPage('E', {1, 2, 3, 4}), 2), inSyncOk);
    QCOMPARE(slice(bench.sim->eeprom(), 7, 6), Bytes({0xFF, 1, 2, 3, 4, 0xFF}));
    QCOMPARE(bench.exchange(readPage('E', 4), 6), Bytes({0x14, 1, 2, 3, 4, 0x10}));

    QCOMPARE(bench.exchange({'Q', eop}, 2), inSyncOk);
    QVERIFY(bench.sim->targetRunning());
}

void TestSimBoards::sketchSerialBufferOverflows()
{
    // While the sketch writes an EEPROM chunk of 32 bytes its serial buffer
    // keeps 63 more: the rest of a 128-byte page is lost, and the sketch waits
    // for bytes that never come.
    Bench bench(Board::IspSketch);
    QCOMPARE(bench.exchange(setDevice(), 2), inSyncOk);
    QCOMPARE(bench.exchange({'P', eop}, 2), inSyncOk);
    const Bytes data = pattern(128, 3);
    QCOMPARE(bench.exchange(programPage('E', data), 2), Bytes());
    QCOMPARE(slice(bench.sim->eeprom(), 0, 65), concat({slice(data, 0, 64), {0xFF}}));
}

void TestSimBoards::sketchHangsWithoutSpi()
{
    // On an AVR board SPI.transfer() waits forever while SPI is off.
    Bench bench(Board::IspSketch);
    QCOMPARE(bench.exchange({'u', eop}, 8), Bytes{0x14});
    QCOMPARE(bench.exchange({'0', eop}, 2), Bytes());
    bench.sim->factoryReset();
    const Bytes enterLeave = {'P', eop, 'Q', eop};
    QCOMPARE(bench.exchange(enterLeave, 4), concat({inSyncOk, inSyncOk}));
    QCOMPARE(bench.exchange(universal(0x30, 0, 0, 0), 4), Bytes());
}

void TestSimBoards::sketchTargetLockedOut()
{
    // A chip whose reset pin is disabled answers nothing over ISP: zeros.
    Bench bench(Board::IspSketch);
    bench.sim->setFuses({0x62, 0x59, 0xFF});
    QCOMPARE(bench.exchange({'P', eop}, 2), inSyncOk);
    QCOMPARE(bench.exchange({'u', eop}, 5), Bytes({0x14, 0, 0, 0, 0x10}));
    QCOMPARE(bench.exchange(universal(0x58, 0x08, 0, 0), 3), Bytes({0x14, 0, 0x10}));
}

void TestSimBoards::megaBootloaderAnswers_data()
{
    QTest::addColumn<Bytes>("body");
    QTest::addColumn<Bytes>("answer"); // empty: none
    QTest::newRow("sign on") << Bytes{0x01} << concat({{0x01, 0x00, 8}, text("AVRISP_2")});
    QTest::newRow("software version") << Bytes{0x03, 0x91} << Bytes{0x03, 0x00, 0x02};
    QTest::newRow("read fuse, extended") << Bytes{0x18, 4, 0x50, 0x08, 0, 0} << Bytes{0x18, 0x00, 0xFD, 0x00};
    QTest::newRow("read lock") << Bytes{0x1A, 4, 0x58, 0, 0, 0} << Bytes{0x1A, 0x00, 0xFF, 0x00};
    QTest::newRow("read signature") << Bytes{0x1B, 4, 0x30, 0, 1, 0} << Bytes{0x1B, 0x00, 0x95, 0x00};
    // SPI Multi looks at the first instruction byte only.
    QTest::newRow("spi multi, extended fuse answers the low")
        << Bytes{0x1D, 4, 4, 0, 0x50, 0x08, 0, 0} << Bytes{0x1D, 0x00, 0, 0x50, 0, 0x62, 0x00};
    QTest::newRow("spi multi, lock answers the high fuse")
        << Bytes{0x1D, 4, 4, 0, 0x58, 0x00, 0, 0} << Bytes{0x1D, 0x00, 0, 0x58, 0, 0xD9, 0x00};
    QTest::newRow("chip erase fails") << Bytes{0x12, 55, 0, 0xAC, 0x80, 0, 0} << Bytes{0x12, 0xC0};
    QTest::newRow("unknown command fails") << Bytes{0x1C, 4, 0x38, 0, 0, 0} << Bytes{0x1C, 0xC0};
}

void TestSimBoards::megaBootloaderAnswers()
{
    QFETCH(Bytes, body);
    QFETCH(Bytes, answer);
    Bench bench(Board::MegaBootloader);
    bench.sim->setFlash({1, 2, 3});
    bench.sim->setFuses({0x62, 0xD9, 0xFD});
    bench.resetPulse();
    QTest::qWait(30);
    const Bytes sent = message(7, body);
    QCOMPARE(bench.exchange(sent, int(answer.size()) + 6), message(7, answer));
    QCOMPARE(bench.sim->flash()[0], uint8_t(1));
    // A bad checksum gets no answer; the next message is taken.
    Bytes broken = message(8, {0x01});
    broken.back() ^= 0xFF;
    QCOMPARE(bench.exchange(broken, 1), Bytes());
    QCOMPARE(bench.exchange(message(9, {0x03, 0x90}), 9), message(9, {0x03, 0x00, 0x0F}));
}

// Program Flash erases the page at its own counter (from the first page after
// the reset) and writes the page addressed over what it holds: a page sent
// out of turn, or twice, keeps bits of what was there.
void TestSimBoards::megaBootloaderErasesAtItsCounter()
{
    Bench bench(Board::MegaBootloader);
    const Bytes before = pattern(512, 4);
    bench.sim->setFlash(before);
    bench.resetPulse();
    QTest::qWait(30);
    const Bytes page = pattern(128, 5);
    const Bytes ok13 = message(2, {0x13, 0x00});
    QCOMPARE(bench.exchange(message(1, {0x06, 0, 0, 0, 128}), 8), message(1, {0x06, 0x00}));
    QCOMPARE(bench.exchange(message(2, programFlash(page)), 8), ok13);
    Bytes anded(128);
    for (int i = 0; i < 128; ++i)
        anded[size_t(i)] = before[size_t(256 + i)] & page[size_t(i)];
    const Bytes flash = bench.sim->flash();
    QCOMPARE(slice(flash, 0, 128), Bytes(128, 0xFF));
    QCOMPARE(slice(flash, 128, 128), slice(before, 128, 128));
    QCOMPARE(slice(flash, 256, 128), anded);
}

void TestSimBoards::faults_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Bytes>("first");
    for (const Board board : {Board::Bootloader, Board::IspSketch}) {
        const QByteArray name = board == Board::Bootloader ? "boot loader, " : "sketch, ";
        QTest::newRow(name + "dropped") << board << "drop" << Bytes();
        QTest::newRow(name + "garbled") << board << "garble" << Bytes{0xEB, 0x1E, 0x95, 0x0F, 0x10};
        QTest::newRow(name + "late") << board << "delay" << Bytes();
        QTest::newRow(name + "truncated") << board << "truncate" << Bytes{0x14, 0x1E};
        QTest::newRow(name + "no sync") << board << "nosync" << Bytes{0x15};
        QTest::newRow(name + "mute") << board << "mute" << Bytes();
    }
}

void TestSimBoards::faults()
{
    QFETCH(Board, board);
    QFETCH(QString, fault);
    QFETCH(Bytes, first);
    Bench bench(board);
    QVERIFY(bench.ready(board));
    if (fault == "drop")
        bench.sim->dropReplies(1);
    else if (fault == "garble")
        bench.sim->garbleReplies(1);
    else if (fault == "delay")
        bench.sim->delayReplies(1, 300);
    else if (fault == "truncate")
        bench.sim->truncateNextReply(2);
    else if (fault == "nosync")
        bench.sim->noSyncReplies(1);
    else
        bench.sim->setMute(true);

    const Bytes signature = {0x14, 0x1E, 0x95, 0x0F, 0x10};
    QCOMPARE(bench.exchange({'u', eop}, 5), first);
    if (fault == "delay") {
        bench.line->setTimeouts(1000, 20, 1000);
        QCOMPARE(bench.read(5), signature);
    }
    const Bytes next = fault == "mute" ? Bytes() : signature;
    QCOMPARE(bench.exchange({'u', eop}, 5), next);
}

void TestSimBoards::boardBaud()
{
    // A board at 57600 hears nothing from a line at 115200, and says nothing to it.
    Bench bench(Board::Bootloader);
    bench.sim->setBoardBaud(57600);
    QVERIFY(bench.line->setLineSettings(115200));
    bench.resetPulse();
    QCOMPARE(bench.exchange({'0', eop}, 2), Bytes());
    QVERIFY(bench.line->setLineSettings(57600));
    QVERIFY(bench.startLoader());
}

void TestSimBoards::lineRate_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<Simulator::Adapter>("adapter");
    QTest::newRow("boot loader, draining") << Board::Bootloader << Simulator::Adapter::Draining;
    QTest::newRow("boot loader, buffered") << Board::Bootloader << Simulator::Adapter::Buffered;
    QTest::newRow("sketch, draining") << Board::IspSketch << Simulator::Adapter::Draining;
    QTest::newRow("sketch, buffered") << Board::IspSketch << Simulator::Adapter::Buffered;
}

void TestSimBoards::lineRate()
{
    QFETCH(Board, board);
    QFETCH(Simulator::Adapter, adapter);
    Bench bench(board);
    QVERIFY(bench.ready(board));
    // At 1200 baud each byte takes 8.3 ms: 2 out, 5 back.
    bench.sim->setLineRate(1200, adapter);
    QElapsedTimer timer;
    timer.start();
    const Bytes command = {'u', eop};
    QCOMPARE(bench.line->write(command.data(), 2), 2);
    if (adapter == Simulator::Adapter::Draining)
        QVERIFY(elapsedMs(timer) >= 16.6);
    bench.line->setTimeouts(300, 20, 1000);
    QCOMPARE(bench.read(5), Bytes({0x14, 0x1E, 0x95, 0x0F, 0x10}));
    QVERIFY(elapsedMs(timer) >= 58);
}

QTEST_GUILESS_MAIN(TestSimBoards)
#include "tst_simboards.moc"
