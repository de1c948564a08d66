// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <QtTest>

#include <memory>
#include <thread>

using Bytes = std::vector<uint8_t>;
// Registers the byte vector with Qt's type system so that it can be a column in QTest::addColumn
// and be fetched with QFETCH. It has to stand at global scope, before the first use in a data
// table.
Q_DECLARE_METATYPE(Bytes)

namespace QTest {
// QCOMPARE looks for this specialization to print a mismatch, so it must be in namespace QTest and
// be visible before the first comparison of Bytes. The reply 0xFF, 0x14, 0x03, 0x00 is shown as
// "ff 14 03 00". The returned string is heap-allocated and the test library frees it.
template <> char *toString(const Bytes &bytes)
{
    return toString(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size())).toHex(' '));
}
} // namespace QTest

namespace {

// The bytes a padded block carries: filler frames FF FF CC AA first, the data
// last, in whole 32-byte blocks, as the program writes every command.
Bytes padded(const Bytes &data)
{
    // Rounds up to whole blocks: 4 bytes become 32, 72 become 96, and empty data stays empty.
    const size_t total = 32 * ((data.size() + 31) / 32);
    Bytes block(total);
    for (size_t p = 0; p < total; ++p)
        block[p] = p % 4 < 2 ? 0xFF : p % 4 == 2 ? 0xCC : 0xAA;
    // The data is right-aligned. The total is a multiple of four, so data made of whole frames
    // stays aligned to the filler frames before it.
    std::copy(data.begin(), data.end(), block.end() - static_cast<long>(data.size()));
    return block;
}

// Joins the parts without padding; the padding is added once, over the joined bytes, when send()
// takes them.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One chip, factory fresh, with an open line set up as the program sets it.
struct Bench {
    // The comma expression restores the chip before its port is opened. It relies on sim being
    // initialised before line, which follows from the order of the members below. An open that
    // fails leaves line null, which the tests check with QVERIFY(bench.line).
    explicit Bench(const std::string &chip = "ATmega328P")
        : sim(Simulator::get(chip)), line((sim->factoryReset(), openSimulatorLine(chip)))
    {
        // With these values a read that gets no reply gives up after about 20 ms; replyFaults()
        // measures this. A line opened later by a test has to be given its timeouts again.
        if (line)
            line->setTimeouts(20, 20, 1000);
    }

    // True only when the line took the whole padded block. A short count, as when the port
    // vanishes in mid-block, is a failure just like -1.
    bool send(const Bytes &data)
    {
        const Bytes block = padded(data);
        return line->write(block.data(), static_cast<int>(block.size())) == static_cast<int>(block.size());
    }

    // The count is an upper limit: the result holds just the bytes that came before the timeout.
    // An error gives an empty result as well, so tests that must tell an error from silence call
    // line->read() themselves.
    Bytes read(int count)
    {
        Bytes reply(count);
        const int n = line->read(reply.data(), count);
        reply.resize(n < 0 ? 0 : n);
        return reply;
    }

    // Asking for more bytes than the expected reply proves that nothing follows it: with 8
    // requested, a correct four-byte reply still compares equal and a stray byte would show.
    // Asking for exactly 4 leaves later bytes waiting for the next read. A failed send gives an
    // empty result.
    Bytes exchange(const Bytes &frame, int replyBytes = 4)
    {
        return send(frame) ? read(replyBytes) : Bytes();
    }

    // The wiring of the SPI method driven as the program drives it: per bit set
    // MOSI (RTS), raise SCK (DTR), sample MISO (DCD), lower SCK.
    Bytes spiExchange(const Bytes &out)
    {
        // Takes exactly four bytes from out, one instruction, and collects the four bytes clocked
        // in meanwhile.
        Bytes in(4, 0);
        for (int k = 0; k < 4; ++k) {
            // The highest bit goes first: 0xAC is sent as 1, 0, 1, 0, 1, 1, 0, 0.
            for (int bit = 7; bit >= 0; --bit) {
                unsigned status = 0;
                // The order matters: data is set before the clock rises and the input is sampled
                // while the clock is high. Each bit costs four modem calls, a number
                // spiMatchesBridge() counts on. The first call that fails ends the exchange with
                // an empty result.
                if (!line->setRts(out[k] >> bit & 1) || !line->setDtr(true) || !line->modemStatus(&status) ||
                    !line->setDtr(false))
                    return {};
                // Each sample enters at the bottom and moves up, so after eight steps the first
                // one is bit 7. The cast drops what is shifted out at the top.
                in[k] = static_cast<uint8_t>(in[k] << 1 | ((status & SerialLine::Dcd) ? 1 : 0));
            }
        }
        return in;
    }

    // Not owned. The chip lives on after the bench and keeps its state, which is why the
    // constructor resets it.
    Simulator *sim;
    // Owned; destroying it closes the port, so that the next bench on the same chip can open it.
    std::unique_ptr<SerialLine> line;
};

// The AVR serial instruction that enters programming mode. Memory and fuse instructions give
// useful answers only after it was acknowledged by 0x53 in the third reply byte.
const Bytes programEnable = {0xAC, 0x53, 0x00, 0x00};

Bytes frame(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return {b0, b1, b2, b3};
}

} // namespace

// Checks the simulated programmer and chip from both ends: commands go through the serial line as
// the program would send them, and results are compared with the reply bytes and with the state
// the Simulator object exposes. Each test builds its own Bench, so it starts from a factory-fresh
// chip and does not depend on the test before it. Faults, timing and target output are set up on
// the Simulator directly, past the line. Qt Test runs the private slots in order and calls a slot
// ending in _data first to fill the table for its test.
class TestSimulator : public QObject
{
    Q_OBJECT
private slots:
    void chipNames();
    void versionAndFillers();
    void programEnableNeedsReset_data();
    void programEnableNeedsReset();
    void signatureAndFuses_data();
    void signatureAndFuses();
    void flashPageAndBlockRead();
    void flashWriteOnlyClearsBits();
    void eepromPages();
    void chipErase_data();
    void chipErase();
    void spiMatchesBridge();
    void spiPageWrite();
    void passThrough();
    void pins_data();
    void pins();
    void replyFaults();
    void lateReplyTakenByNextCommand();
    void vanishedPort();
    void reopenKeepsChip();
    void resetDisabledLocksOut();
    void lineRate();
    void bufferedAdapter();
};

// A name that is no known chip, a device path included, gives a null line, as does a second open
// while the bench still holds the first.
void TestSimulator::chipNames()
{
    QVERIFY(!openSimulatorLine("ATmega999"));
    QVERIFY(!openSimulatorLine("/dev/null"));
    QCOMPARE(Simulator::get(Simulator::defaultChip())->chipName(), std::string("ATmega328P"));

    Bench bench;
    QVERIFY(bench.line);
    QVERIFY2(!openSimulatorLine("ATmega328P"), "the open port is not shared");
}

void TestSimulator::versionAndFillers()
{
    Bench bench;
    // The block holds eight frames, seven of them filler. Reading up to 8 bytes and getting 4
    // shows that only the real command was answered.
    QCOMPARE(bench.exchange(frame(0xFF, 0x14, 0x00, 0x00), 8), Bytes({0xFF, 0x14, 0x03, 0x00}));
    QCOMPARE(bench.sim->writtenBytes(), padded(frame(0xFF, 0x14, 0x00, 0x00)));
    // Filler and idle frames get no reply; neither does an empty block's padding.
    QCOMPARE(bench.exchange(Bytes{0xFF, 0xFF, 0x00, 0x00}), Bytes());
    // An unknown command is still answered: its first two bytes come back, followed by zeros
    // instead of its parameters.
    QCOMPARE(bench.exchange(frame(0xFF, 0x99, 0x01, 0x02)), Bytes({0xFF, 0x99, 0x00, 0x00}));
    QCOMPARE(bench.exchange(frame(0xFF, 0xCE, 0x01, 0x00)), Bytes({0xFF, 0xCE, 0x00, 0x00}));
    // A frame split over two writes is still one frame.
    const Bytes half1 = {0xFF, 0xFF, 0xCC, 0xAA, 0xFF, 0x14};
    const Bytes half2 = {0x00, 0x00};
    // Written directly, because send() would pad each half into a block of its own. The first six
    // bytes are a filler frame and the first half of the version command.
    QCOMPARE(bench.line->write(half1.data(), 6), 6);
    QCOMPARE(bench.line->write(half2.data(), 2), 2);
    QCOMPARE(bench.read(4), Bytes({0xFF, 0x14, 0x03, 0x00}));
}

void TestSimulator::programEnableNeedsReset_data()
{
    // Each byte is the parameter of one FF 06 command, sent in this order before programming is
    // enabled.
    QTest::addColumn<Bytes>("states");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("power-up") << Bytes{} << true;
    QTest::newRow("reset held") << Bytes{2} << true;
    QTest::newRow("released") << Bytes{3} << false;
    QTest::newRow("running with pass-through") << Bytes{1} << false;
    // Ending the pass-through does not stop the target, so the chip still refuses.
    QTest::newRow("pass-through ended, still running") << Bytes{1, 0} << false;
    // The last state decides: holding reset again makes programming possible even after the target
    // ran.
    QTest::newRow("released then held") << Bytes{3, 2} << true;
}

void TestSimulator::programEnableNeedsReset()
{
    QFETCH(Bytes, states);
    QFETCH(bool, acknowledged);
    Bench bench;
    for (uint8_t s : states)
        QCOMPARE(bench.exchange(frame(0xFF, 0x06, s, 0x00)).size(), size_t(4));
    QVERIFY(bench.line->purge()); // a started target greets
    const Bytes reply = bench.exchange(programEnable, 8);
    // An accepted instruction comes back shifted by one byte, as on the SPI bus: AC 53 00 00 is
    // answered by 00 AC 53 00. A chip that is not listening answers zeros. The limit of 8 also
    // shows that no greeting was left over.
    QCOMPARE(reply, acknowledged ? Bytes({0x00, 0xAC, 0x53, 0x00}) : Bytes({0, 0, 0, 0}));
    // Without programming mode a read gives no memory contents.
    bench.sim->setFlash({0x12});
    QCOMPARE(bench.exchange(frame(0x20, 0x00, 0x00, 0x00))[3], uint8_t(acknowledged ? 0x12 : 0x00));
}

void TestSimulator::signatureAndFuses_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<Bytes>("signature");
    QTest::addColumn<Bytes>("fuses");
    QTest::newRow("ATtiny2313") << "ATtiny2313" << Bytes{0x1E, 0x91, 0x0A} << Bytes{0x64, 0xDF, 0xFF};
    QTest::newRow("ATmega88") << "ATmega88" << Bytes{0x1E, 0x93, 0x0A} << Bytes{0x62, 0xDF, 0xF9};
    QTest::newRow("ATmega88PA") << "ATmega88PA" << Bytes{0x1E, 0x93, 0x0F} << Bytes{0x62, 0xDF, 0xF9};
    QTest::newRow("ATmega328P") << "ATmega328P" << Bytes{0x1E, 0x95, 0x0F} << Bytes{0x62, 0xD9, 0xFF};
    QTest::newRow("ATmega168") << "ATmega168" << Bytes{0x1E, 0x94, 0x06} << Bytes{0x62, 0xDF, 0xF9};
}

void TestSimulator::signatureAndFuses()
{
    QFETCH(QString, chip);
    QFETCH(Bytes, signature);
    QFETCH(Bytes, fuses);
    Bench bench(chip.toStdString());
    QVERIFY(bench.line);
    QCOMPARE(bench.exchange(programEnable)[2], uint8_t(0x53));
    // The first three reply bytes echo the instruction one byte late; the signature byte arrives
    // in the fourth.
    for (uint8_t i = 0; i < 3; ++i)
        QCOMPARE(bench.exchange(frame(0x30, 0x00, i, 0x00)), Bytes({0x00, 0x30, 0x00, signature[i]}));
    // In the order low, high, extended, the same as the fuses column and the array from
    // Simulator::fuses().
    const Bytes reads[3] = {frame(0x50, 0x00, 0x00, 0x00), frame(0x58, 0x08, 0x00, 0x00),
                            frame(0x50, 0x08, 0x00, 0x00)};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(bench.exchange(reads[i])[3], fuses[i]);

    // Unused extended bits read as 1; SPIEN (high bit 5) does not change over ISP.
    bench.exchange(frame(0xAC, 0xA0, 0x00, 0xE2));
    // 0xF7 has bit 5 set, but the chip keeps it cleared, so 0xD7 is read back.
    bench.exchange(frame(0xAC, 0xA8, 0x00, 0xF7));
    bench.exchange(frame(0xAC, 0xA4, 0x00, 0x00));
    // Writing 0x00 clears just the bits that exist: bit 0 on the ATtiny2313, bits 0 to 2 on the
    // other chips here.
    const uint8_t unused = chip == "ATtiny2313" ? 0xFE : 0xF8;
    QCOMPARE(bench.exchange(reads[0])[3], uint8_t(0xE2));
    QCOMPARE(bench.exchange(reads[1])[3], uint8_t(0xD7));
    QCOMPARE(bench.exchange(reads[2])[3], unused);
    QCOMPARE(bench.sim->fuses(), (std::array<uint8_t, 3>{0xE2, 0xD7, unused}));
}

void TestSimulator::flashPageAndBlockRead()
{
    Bench bench("ATmega88"); // 64-byte pages
    bench.exchange(programEnable);
    Bytes page(64);
    // Gives 64 different values, from 1 to 190, so that swapped or shifted bytes are noticed.
    for (int i = 0; i < 64; ++i)
        page[i] = static_cast<uint8_t>(i * 3 + 1);
    // Sets the length for the block commands that follow, high byte first: 00 40 is 64 bytes here,
    // and 01 00 further down is 256.
    QCOMPARE(bench.exchange(frame(0xFF, 0xCE, 0x00, 64)), Bytes({0xFF, 0xCE, 0x00, 0x00}));
    // Page 1 starts at word 32; the page bytes could be taken for frames, but are raw.
    page[0] = 0xFF;
    // With the byte before it this looks like the version command. If the bridge parsed page data
    // as frames, an extra reply would appear.
    page[1] = 0x14;
    // Load command, 64 data bytes and page write are 72 bytes, padded to 96. Up to 12 reply bytes
    // are read, but only two frames come: one for the load and one for the page write.
    const Bytes reply =
        bench.exchange(concat({frame(0xFF, 0xC0, 0x00, 0x00), page, frame(0x4C, 0x00, 0x20, 0x00)}), 12);
    QCOMPARE(reply, Bytes({0xFF, 0xC0, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x20}));

    QCOMPARE(bench.exchange(frame(0xFF, 0xCE, 0x01, 0x00)).size(), size_t(4));
    // Reads 256 bytes from address 0. The 4 extra bytes requested would reveal anything sent after
    // the block.
    const Bytes block = bench.exchange(frame(0xFF, 0xC1, 0x00, 0x00), 4 + 256 + 4);
    QCOMPARE(block.size(), size_t(4 + 256));
    QCOMPARE(Bytes(block.begin(), block.begin() + 4), Bytes({0xFF, 0xC1, 0x00, 0x00}));
    QCOMPARE(Bytes(block.begin() + 4, block.begin() + 68), Bytes(64, 0xFF));
    // Page 1 covers bytes 64 to 127, found four places later in the reply because of the leading
    // reply frame.
    QCOMPARE(Bytes(block.begin() + 68, block.begin() + 132), page);
    const Bytes flash = bench.sim->flash();
    QCOMPARE(Bytes(flash.begin() + 64, flash.begin() + 128), page);
    // Single reads: word 33 holds bytes 66 and 67.
    QCOMPARE(bench.exchange(frame(0x20, 0x00, 0x21, 0x00))[3], page[2]);
    QCOMPARE(bench.exchange(frame(0x28, 0x00, 0x21, 0x00))[3], page[3]);
}

// Programming without an erase can only turn ones into zeros: 0x0F in flash and 0x3C written leave
// 0x0F & 0x3C = 0x0C. Byte 5 shows instead the value planted by corruptFlashWrite().
void TestSimulator::flashWriteOnlyClearsBits()
{
    Bench bench("ATmega88");
    bench.sim->setFlash(Bytes(64, 0x0F));
    bench.sim->corruptFlashWrite(5, 0x77);
    bench.exchange(programEnable);
    bench.exchange(frame(0xFF, 0xCE, 0x00, 64));
    // Word 5 lies inside page 0. The low address bits do not shift the data, which still fills
    // bytes 0 to 63.
    bench.exchange(concat({frame(0xFF, 0xC0, 0x00, 0x00), Bytes(64, 0x3C), frame(0x4C, 0x00, 0x05, 0x00)}),
                   8);
    Bytes expected(64, 0x0C);
    expected[5] = 0x77;
    const Bytes flash = bench.sim->flash();
    QCOMPARE(Bytes(flash.begin(), flash.begin() + 64), expected);
}

void TestSimulator::eepromPages()
{
    Bench bench("ATtiny2313"); // 128 bytes, 4-byte pages
    bench.exchange(programEnable);
    bench.exchange(frame(0xFF, 0xCE, 0x00, 0x04));
    // Address 0x09 selects the four-byte page that starts at 8, so the values land in 8 to 11.
    const Bytes reply = bench.exchange(
        concat({frame(0xFF, 0xC2, 0x00, 0x00), Bytes{1, 2, 3, 4}, frame(0xC2, 0x00, 0x09, 0x00)}), 8);
    QCOMPARE(reply, Bytes({0xFF, 0xC2, 0x00, 0x00, 0x00, 0xC2, 0x00, 0x09}));
    // Writes a single byte at once, here the last address of the 128-byte EEPROM, without a page
    // write.
    bench.exchange(frame(0xC0, 0x00, 0x7F, 0x5A));
    // A page write stores only the bytes loaded since the last one.
    bench.exchange(frame(0xC1, 0x00, 0x01, 0x66));
    // Only position 1 was loaded, so only 0x11 changes; its neighbours stay 0xFF and do not get
    // the earlier 1, 3 and 4.
    bench.exchange(frame(0xC2, 0x00, 0x10, 0x00));
    QCOMPARE(bench.exchange(frame(0xA0, 0x00, 0x0A, 0x00))[3], uint8_t(3));

    bench.exchange(frame(0xFF, 0xCE, 0x00, 0x80));
    // 0x80 was set as the length, so this reads the whole EEPROM.
    const Bytes block = bench.exchange(frame(0xFF, 0xC3, 0x00, 0x00), 4 + 128);
    Bytes expected(128, 0xFF);
    std::copy_n(Bytes{1, 2, 3, 4}.begin(), 4, expected.begin() + 8);
    expected[0x11] = 0x66;
    expected[0x7F] = 0x5A;
    QCOMPARE(Bytes(block.begin() + 4, block.end()), expected);
    QCOMPARE(bench.sim->eeprom(), expected);
}

void TestSimulator::chipErase_data()
{
    QTest::addColumn<uint8_t>("highFuse");
    QTest::addColumn<bool>("eepromKept");
    // The two values differ in bit 3 alone. A fuse counts as programmed when its bit is 0, so 0xD1
    // keeps the EEPROM through an erase and 0xD9 does not.
    QTest::newRow("EESAVE unprogrammed") << uint8_t(0xD9) << false;
    QTest::newRow("EESAVE programmed") << uint8_t(0xD1) << true;
}

void TestSimulator::chipErase()
{
    QFETCH(uint8_t, highFuse);
    QFETCH(bool, eepromKept);
    Bench bench;
    bench.sim->setFlash({1, 2, 3});
    bench.sim->setEeprom({4, 5});
    bench.sim->setFuses({0x62, highFuse, 0xFF});
    bench.exchange(programEnable);
    QCOMPARE(bench.exchange(frame(0xAC, 0x80, 0x00, 0x00)), Bytes({0x00, 0xAC, 0x80, 0x00}));
    QCOMPARE(bench.sim->flash(), Bytes(32768, 0xFF));
    QCOMPARE(bench.sim->eeprom()[1], uint8_t(eepromKept ? 5 : 0xFF));
}

// Sends the same instructions over both connections, bit by bit through the modem lines and as
// frames through the bridge, and requires equal replies.
void TestSimulator::spiMatchesBridge()
{
    Bench bench;
    bench.sim->setFlash({0xA5, 0x5A});
    // The SPI wiring holds reset, so the bridge's released reset does not matter.
    bench.exchange(frame(0xFF, 0x06, 0x03, 0x00));
    const Bytes instructions[] = {programEnable, frame(0x30, 0x00, 0x01, 0x00), frame(0x58, 0x08, 0x00, 0x00),
                                  frame(0x28, 0x00, 0x00, 0x00), frame(0x4C, 0x12, 0x34, 0x00)};
    Bytes spiReplies;
    // Taken as a difference, so that calls made before the loop do not count.
    const int callsBefore = bench.sim->modemCallCount();
    for (const Bytes &instruction : instructions)
        spiReplies = concat({spiReplies, bench.spiExchange(instruction)});
    // Five instructions of 32 bits with four modem calls for each bit, 640 in all.
    QCOMPARE(bench.sim->modemCallCount() - callsBefore, 5 * 32 * 4);
    const auto log = bench.sim->spiInstructions();
    QCOMPARE(log.size(), size_t(5));
    QCOMPARE(Bytes(log[1].begin(), log[1].end()), instructions[1]);

    // The bridge, unlike the SPI wiring, depends on this state: reset was released above and must
    // be held again before programming can be enabled.
    bench.exchange(frame(0xFF, 0x06, 0x02, 0x00));
    Bytes bridgeReplies;
    for (const Bytes &instruction : instructions)
        bridgeReplies = concat({bridgeReplies, bench.exchange(instruction)});
    QCOMPARE(spiReplies, bridgeReplies);
    // Fixes the actual values of the first four replies, since two equal but wrong sequences would
    // pass the comparison above: signature byte 0x95, high fuse 0xD9 and flash byte 0x5A. The page
    // write is only compared between the two methods.
    QCOMPARE(Bytes(spiReplies.begin(), spiReplies.begin() + 16),
             Bytes({0x00, 0xAC, 0x53, 0x00, 0x00, 0x30, 0x00, 0x95, 0x00, 0x58, 0x08, 0xD9, 0x00, 0x28, 0x00,
                    0x5A}));
}

void TestSimulator::spiPageWrite()
{
    Bench bench("ATtiny2313"); // 32-byte pages
    QCOMPARE(bench.spiExchange(programEnable)[2], uint8_t(0x53));
    bench.spiExchange(frame(0x40, 0x00, 0x00, 0x11));
    bench.spiExchange(frame(0x48, 0x00, 0x00, 0x22));
    bench.spiExchange(frame(0x40, 0x00, 0x0F, 0x33));
    // A page is 16 words here, so word 0x10 begins page 1 at byte 32. The low byte loaded for word
    // 15 ends up at 32 + 30 = 62. Page 0 stays erased because the load instructions fill only the
    // page buffer.
    bench.spiExchange(frame(0x4C, 0x00, 0x10, 0x00));
    const Bytes flash = bench.sim->flash();
    QCOMPARE(Bytes(flash.begin() + 32, flash.begin() + 34), Bytes({0x11, 0x22}));
    QCOMPARE(flash[62], uint8_t(0x33));
    QCOMPARE(flash[0], uint8_t(0xFF));
    QCOMPARE(bench.spiExchange(frame(0x20, 0x00, 0x1F, 0x00))[3], uint8_t(0x33));
}

void TestSimulator::passThrough()
{
    Bench bench;
    // Builds what the bridge sends for target output: one four-byte frame FF F2 for each
    // character, with the character third.
    const auto received = [](const std::string &text) {
        Bytes frames;
        for (char c : text)
            frames = concat({frames, frame(0xFF, 0xF2, static_cast<uint8_t>(c), 0x00)});
        return frames;
    };
    const std::string greeting = "Hello from ATmega328P\r\n";

    // Released into state 3 the target greets, but nothing passes until state 1.
    QCOMPARE(bench.exchange(frame(0xFF, 0x06, 0x03, 0x00), 8), Bytes({0xFF, 0x06, 0x00, 0x00}));
    QVERIFY(bench.sim->targetRunning());
    // Sent while nothing is passed on yet. It is kept and arrives after the greeting, whereas the
    // 'x' sent to the target below is acknowledged but never echoed.
    bench.sim->targetSends({'a'});
    QCOMPARE(bench.exchange(frame(0xFF, 0xF1, 'x', 0x00), 8), Bytes({0xFF, 0xF1, 0x00, 0x00}));
    // The reply is 100 bytes: 4 for the command and 4 for each of the 23 greeting characters and
    // the 'a'. The high limit lets the read end by timeout and so catch extra output.
    const Bytes started = bench.exchange(frame(0xFF, 0x06, 0x01, 0x00), 1000);
    QCOMPARE(started, concat({frame(0xFF, 0x06, 0x00, 0x00), received(greeting + "a")}));
    QCOMPARE(bench.sim->bridgeState(), 1);

    // The program echoes a character; the idle frames get no reply.
    const Bytes sent = concat({frame(0xFF, 0xF1, 'y', 0x00), Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}});
    QCOMPARE(bench.exchange(sent, 100), concat({frame(0xFF, 0xF1, 0x00, 0x00), received("y")}));
    bench.sim->targetSends({'h', 'i'});
    // Two characters wait as two frames of four bytes.
    QCOMPARE(bench.line->bytesWaiting(), 8);
    QCOMPARE(bench.read(100), received("hi"));

    // State 0 ends the pass-through; the target keeps running.
    bench.exchange(frame(0xFF, 0x06, 0x00, 0x00));
    QCOMPARE(bench.exchange(frame(0xFF, 0xF1, 'z', 0x00), 100), Bytes({0xFF, 0xF1, 0x00, 0x00}));
    QVERIFY(bench.sim->targetRunning());

    // A reset pulse during pass-through restarts the program, which greets again.
    bench.exchange(frame(0xFF, 0x06, 0x01, 0x00));
    bench.exchange(frame(0xFF, 0x06, 0x02, 0x00));
    QVERIFY(!bench.sim->targetRunning());
    // Here state 3 passes the greeting on, unlike at the start of the test, because state 1 was
    // entered before the reset pulse.
    QCOMPARE(bench.exchange(frame(0xFF, 0x06, 0x03, 0x00), 1000),
             concat({frame(0xFF, 0x06, 0x00, 0x00), received(greeting)}));

    // A read waiting on the line takes a character the target sends from another thread.
    std::thread target([&] {
        QTest::qSleep(5);
        bench.sim->targetSends({'!'});
    });
    // The long first timeout lets the read outlast the 5 ms delay of the other thread.
    bench.line->setTimeouts(2000, 0, 0);
    QCOMPARE(bench.read(4), received("!"));
    target.join();
}

void TestSimulator::pins_data()
{
    QTest::addColumn<uint8_t>("directions");
    QTest::addColumn<uint8_t>("portBits");
    // The value -1 means that nothing outside drives a pin.
    QTest::addColumn<int>("outsidePin");
    QTest::addColumn<bool>("outsideHigh");
    QTest::addColumn<uint8_t>("levels");
    QTest::newRow("inputs, HiZ") << uint8_t(0x0) << uint8_t(0x0) << -1 << false << uint8_t(0x0);
    QTest::newRow("inputs, pull-ups") << uint8_t(0x0) << uint8_t(0x5) << -1 << false << uint8_t(0x5);
    // Pins 1 and 2 are outputs and follow their port bits, low and high. Pin 0 is an input raised
    // by its pull-up, so the levels are 0x5.
    QTest::newRow("outputs") << uint8_t(0x6) << uint8_t(0x5) << -1 << false << uint8_t(0x5);
    QTest::newRow("input driven low over pull-up")
        << uint8_t(0x0) << uint8_t(0xF) << 2 << false << uint8_t(0xB);
    QTest::newRow("input driven high") << uint8_t(0x0) << uint8_t(0x0) << 3 << true << uint8_t(0x8);
    QTest::newRow("output ignores outside") << uint8_t(0x8) << uint8_t(0x0) << 3 << true << uint8_t(0x0);
}

void TestSimulator::pins()
{
    QFETCH(uint8_t, directions);
    QFETCH(uint8_t, portBits);
    QFETCH(int, outsidePin);
    QFETCH(bool, outsideHigh);
    QFETCH(uint8_t, levels);
    Bench bench;
    if (outsidePin >= 0)
        bench.sim->setPinInput(outsidePin, outsideHigh);
    QCOMPARE(bench.exchange(frame(0xFF, 0x0C, directions, 0x00)), Bytes({0xFF, 0x0C, 0x00, 0x00}));
    QCOMPARE(bench.exchange(frame(0xFF, 0x0A, portBits, 0x00)), Bytes({0xFF, 0x0A, 0x00, 0x00}));
    QCOMPARE(bench.sim->pinDirections(), directions);
    QCOMPARE(bench.sim->pinPortBits(), portBits);
    // The levels come back in the third byte, one bit for each pin.
    QCOMPARE(bench.exchange(frame(0xFF, 0x0E, 0x00, 0x00)), Bytes({0xFF, 0x0E, levels, 0x00}));

    unsigned status = 0;
    bench.sim->setDsr(true);
    QVERIFY(bench.line->modemStatus(&status));
    // Compares the whole status word, so no other modem input may be active.
    QCOMPARE(status, unsigned(SerialLine::Dsr));
}

void TestSimulator::replyFaults()
{
    Bench bench;
    const Bytes version = frame(0xFF, 0x14, 0x00, 0x00);

    bench.sim->dropReplies(1);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(bench.exchange(version), Bytes());
    // One millisecond less than the timeout, to allow for rounding of the timer.
    QVERIFY(timer.elapsed() >= 19);
    QCOMPARE(bench.exchange(version), Bytes({0xFF, 0x14, 0x03, 0x00}));

    bench.sim->garbleReplies(1);
    // Garbling inverts each bit: FF 14 03 00 becomes 00 EB FC FF.
    QCOMPARE(bench.exchange(version), Bytes({0x00, 0xEB, 0xFC, 0xFF}));
    bench.sim->truncateNextReply(2);
    QCOMPARE(bench.exchange(version), Bytes({0xFF, 0x14}));

    bench.sim->setMute(true);
    QCOMPARE(bench.exchange(version), Bytes());
    bench.sim->setMute(false);
    bench.sim->injectLineBytes({0x01, 0x02});
    // The injected bytes were queued first, so they come before the reply.
    QCOMPARE(bench.exchange(version, 8), Bytes({0x01, 0x02, 0xFF, 0x14, 0x03, 0x00}));
}

// Replies carry no link to the read that awaits them. The first read gives up after 20 ms; the
// reply, due at 40 ms, is there after the sleep and is taken by the next command. From then on
// each command reads the reply of the one before, until purge() clears the last one.
void TestSimulator::lateReplyTakenByNextCommand()
{
    Bench bench;
    bench.sim->delayReplies(1, 40);
    QCOMPARE(bench.exchange(frame(0xFF, 0x14, 0x00, 0x00)), Bytes());
    QTest::qSleep(30);
    QCOMPARE(bench.exchange(frame(0xFF, 0x0E, 0x00, 0x00)), Bytes({0xFF, 0x14, 0x03, 0x00}));
    QCOMPARE(bench.exchange(frame(0xFF, 0x0E, 0x00, 0x00)), Bytes({0xFF, 0x0E, 0x00, 0x00}));
    QVERIFY(bench.line->purge());
    QCOMPARE(bench.line->bytesWaiting(), 0);
}

void TestSimulator::vanishedPort()
{
    Bench bench;
    // The first block of 32 bytes fits. The second is cut off after 8 more, so its send fails.
    bench.sim->vanishAfterWrittenBytes(40);
    QVERIFY(bench.send(frame(0xFF, 0x14, 0x00, 0x00)));
    QCOMPARE(bench.read(4).size(), size_t(4));
    QVERIFY(!bench.send(frame(0xFF, 0x14, 0x00, 0x00)));
    QVERIFY(bench.sim->vanished());
    QCOMPARE(bench.sim->writtenBytes().size(), size_t(40));
    uint8_t buffer[4];
    unsigned status;
    // Called on the line directly, because Bench::read() would turn -1 into an empty result.
    QCOMPARE(bench.line->read(buffer, 4), -1);
    QCOMPARE(bench.line->bytesWaiting(), -1);
    QVERIFY(!bench.line->setRts(true));
    QVERIFY(!bench.line->modemStatus(&status));
    QVERIFY(!bench.line->purge());
    QVERIFY(!openSimulatorLine("ATmega328P"));

    bench.sim->reconnect();
    QVERIFY2(!bench.line->purge(), "the old line stays dead");
    // The new line is opened before reset() deletes the old one, which works because the old line
    // no longer holds the port.
    bench.line.reset(openSimulatorLine("ATmega328P"));
    QVERIFY(bench.line);
    bench.line->setTimeouts(20, 20, 1000);
    QCOMPARE(bench.exchange(frame(0xFF, 0x14, 0x00, 0x00)), Bytes({0xFF, 0x14, 0x03, 0x00}));

    // A read waiting on another thread ends when the port goes.
    std::thread puller([&] {
        QTest::qSleep(5);
        bench.sim->vanishNow();
    });
    bench.line->setTimeouts(1000, 0, 0);
    QCOMPARE(bench.line->read(buffer, 4), -1);
    puller.join();
    bench.sim->reconnect();
}

void TestSimulator::reopenKeepsChip()
{
    Bench bench;
    bench.exchange(programEnable);
    bench.exchange(frame(0xC0, 0x00, 0x02, 0x42));
    bench.exchange(frame(0xFF, 0x06, 0x01, 0x00));
    bench.send(frame(0xFF, 0x14, 0x00, 0x00)); // its reply goes with the line
    // Closed before it is opened again, since a port that is open cannot be opened twice.
    bench.line.reset();
    bench.line.reset(openSimulatorLine("ATmega328P"));
    QVERIFY(bench.line);
    QCOMPARE(bench.line->bytesWaiting(), 0);
    QCOMPARE(bench.sim->eeprom()[2], uint8_t(0x42));
    QCOMPARE(bench.sim->bridgeState(), 1);
}

void TestSimulator::resetDisabledLocksOut()
{
    Bench bench;
    bench.exchange(programEnable);
    // 0x59 is the default 0xD9 with bit 7 cleared. It can be read back at once, but has no effect
    // on the reset pin yet.
    bench.exchange(frame(0xAC, 0xA8, 0x00, 0x59)); // RSTDISBL programmed
    QCOMPARE(bench.exchange(frame(0x58, 0x08, 0x00, 0x00))[3], uint8_t(0x59));
    // Effective once programming mode ends; the reset pin then no longer stops the target.
    bench.exchange(frame(0xFF, 0x06, 0x03, 0x00));
    bench.exchange(frame(0xFF, 0x06, 0x02, 0x00));
    QVERIFY(bench.sim->targetRunning());
    QCOMPARE(bench.exchange(programEnable), Bytes({0, 0, 0, 0}));
    QCOMPARE(bench.spiExchange(programEnable), Bytes({0, 0, 0, 0}));

    // Sets the fuses from outside the chip. Reset is still held by state 2, so the target stops as
    // soon as the pin works again, and programming can be enabled.
    bench.sim->setFuses({0x62, 0xD9, 0xFF});
    QVERIFY(!bench.sim->targetRunning());
    QCOMPARE(bench.exchange(programEnable)[2], uint8_t(0x53));
}

void TestSimulator::lineRate()
{
    Bench bench;
    bench.sim->setLineRate(9600);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(bench.send(frame(0xFF, 0x14, 0x00, 0x00)));
    // 320 bits at 9600 baud take 33.3 ms, and the write returns only after that. The four reply
    // bytes add 4.2 ms, hence the 37 below.
    QVERIFY(timer.elapsed() >= 33); // 32 bytes of 10 bits
    QCOMPARE(bench.read(4), Bytes({0xFF, 0x14, 0x03, 0x00}));
    QVERIFY(timer.elapsed() >= 37);
}

void TestSimulator::bufferedAdapter()
{
    // A USB adapter takes the block at once; the bridge gets it 178 ms later
    // at 1800 baud and its reply takes another 22 ms.
    Bench bench;
    bench.sim->setLineRate(1800, Simulator::Adapter::Buffered);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(bench.send(frame(0xFF, 0x14, 0x00, 0x00)));
    // The write must return before the block could have crossed the wire, the opposite of
    // lineRate().
    QVERIFY(timer.elapsed() < 178);
    QCOMPARE(bench.read(4), Bytes()); // 20 ms of silence while the block is on its way
    QCOMPARE(bench.sim->writtenBytes().size(), size_t(32));
    // Waits until about 300 ms after the start, well past the 200 ms at which the reply is
    // complete.
    QTest::qWait(300 - int(timer.elapsed()));
    QCOMPARE(bench.read(4), Bytes({0xFF, 0x14, 0x03, 0x00}));
    QVERIFY(timer.elapsed() >= 200);
}

// Runs the tests without a GUI. The moc file is included because the class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
