// SPDX-License-Identifier: GPL-3.0-or-later
#include "comtestsupport.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "serialline.h"
#include "simline.h"

#include <QElapsedTimer>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

QString text(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

// A silent board's words, naming the port asked.
QString onPort(const QString &words)
{
    return text("tr_err_onport").arg(QStringLiteral("SIM"), words);
}

// The words for a failing command: the key's text with the command's name.
QString stepText(const char *key, const char *step)
{
    return text(key).arg(text(step));
}

// Board times short enough for many runs; the boot loader still starts
// after its reset pulse has begun.
void quickBoard(Simulator *sim)
{
    Simulator::BoardTimes times;
    times.startDelay = 20ms;
    times.pageWrite = 1ms;
    times.eepromByte = 100us;
    times.programEnableDelay = 5ms;
    times.commitDelay = 1ms;
    sim->setBoardTimes(times);
}

#ifdef Q_OS_LINUX
// An Arduino board on a pseudo-terminal, as an independent emulator would
// serve one: no modem lines, the board reset once as the terminal is set up.
class PtyBoard
{
public:
    explicit PtyBoard(Simulator::Board board) : line(openSimulatorLine("ATmega328P", board))
    {
        int slave = -1;
        if (!line || openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        path = QString::fromLocal8Bit(ttyname(slave));
        // Kept open, so that the master side does not hang up between opens.
        slaveFd = slave;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        line->setTimeouts(20, 0, 0);
        line->setDtr(true);
        line->setDtr(false);
        toBoard = std::thread([this] {
            unsigned char buffer[512];
            while (running) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    line->write(buffer, int(n));
            }
        });
        toPc = std::thread([this] {
            unsigned char buffer[512];
            while (running) {
                const int n = line->read(buffer, 1);
                if (n <= 0)
                    continue;
                const int more = line->read(buffer + 1, qMin(line->bytesWaiting(), int(sizeof buffer) - 1));
                const int total = n + qMax(more, 0);
                for (int sent = 0; sent < total && running;) {
                    const ssize_t w = ::write(master, buffer + sent, size_t(total - sent));
                    if (w > 0)
                        sent += int(w);
                }
            }
        });
    }
    ~PtyBoard()
    {
        running = false;
        if (toBoard.joinable())
            toBoard.join();
        if (toPc.joinable())
            toPc.join();
        if (slaveFd >= 0)
            ::close(slaveFd);
        if (master >= 0)
            ::close(master);
    }

    QString path;

private:
    std::unique_ptr<SerialLine> line;
    int master = -1;
    int slaveFd = -1;
    std::atomic<bool> running{true};
    std::thread toBoard;
    std::thread toPc;
};
#endif

} // namespace

class TestStk500Method : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answersChecked_data();
    void answersChecked();
    void silentBoard_data();
    void silentBoard();
    void resetPulses_data();
    void resetPulses();
    void bootloaderLeavesUnnamedPages();
    void bootloaderRefusesFuses();
    void sketchWritesPagesAndEepromBytes();
    void pseudoTerminalWithoutModemLines_data();
    void pseudoTerminalWithoutModemLines();
    void flashPast128KiB_data();
    void flashPast128KiB();

private:
    void open(int variant, const QString &port = QStringLiteral("SIM"), int mode = SynchMode::Stk500);
    bool writeFlash(const MemoryImage &image, QString *message = nullptr);
    bool readFlash(const MemoryStretches &stretches, QByteArray *data, QString *message = nullptr);

    QTranslator translator;
    Simulator *sim = nullptr;
    std::unique_ptr<TestableComThread> com;
};

void TestStk500Method::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestStk500Method::init()
{
    // A test may take another chip; the next starts from the usual one.
    sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    quickBoard(sim);
}

void TestStk500Method::cleanup()
{
    if (com)
        com->closePort();
    com.reset();
    sim->factoryReset();
}

void TestStk500Method::open(int variant, const QString &port, int mode)
{
    com.reset(new TestableComThread);
    com->setDevice(simDeviceInfo(*sim));
    const int baud = variant == Stk500Variant::IspSketch ? 19200 : 115200;
    QVERIFY2(com->openPort({port, baud, mode, variant, 0}), qPrintable(com->lastErrorText()));
}

bool TestStk500Method::writeFlash(const MemoryImage &image, QString *message)
{
    return runWrite(com.get(), image, MemoryImage(), message);
}

bool TestStk500Method::readFlash(const MemoryStretches &stretches, QByteArray *data, QString *message)
{
    return runFlashRead(com.get(), stretches, data, message);
}

// ---------------------------------------------------------------------------

void TestStk500Method::answersChecked_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error"); // empty: the operation succeeds
    QTest::newRow("lost frame once: synchronised again") << "lost frame"
                                                         << "signature" << QString();
    QTest::newRow("lost frame again after synchronising")
        << "lost frames"
        << "signature" << onPort(stepText("tr_err_stk500_lostframe", "tr_stk500_readsignature"));
    QTest::newRow("answer dropped once: synchronised again") << "drop"
                                                             << "page write" << QString();
    QTest::newRow("answer late: synchronised again") << "late"
                                                     << "signature" << QString();
    QTest::newRow("wrong first byte")
        << "garble"
        << "signature" << stepText("tr_err_stk500_answer", "tr_stk500_readsignature").arg("EB");
    QTest::newRow("wrong byte in a page write")
        << "garble"
        << "page write" << stepText("tr_err_stk500_answer", "tr_stk500_loadaddress").arg("EB");
    QTest::newRow("answer cut short: the next one is out of place")
        << "truncate"
        << "page read" << stepText("tr_err_stk500_answer", "tr_stk500_loadaddress").arg("14 14");
    QTest::newRow("silent from then on")
        << "mute"
        << "page read" << onPort(stepText("tr_err_stk500_noanswer", "tr_stk500_loadaddress"));
}

// Every answer is checked; a lost frame or silence is met by synchronising
// once more and sending the command again, and otherwise fails naming it.
void TestStk500Method::answersChecked()
{
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QString, error);
    open(Stk500Variant::Bootloader);
    QVERIFY(com->programEnable());
    const QByteArray content = randomImage(256, 5);
    sim->setFlash(bytesOf(content));
    if (fault == "lost frame")
        sim->noSyncReplies(1);
    else if (fault == "lost frames")
        sim->noSyncReplies(1000);
    else if (fault == "drop")
        sim->dropReplies(1);
    else if (fault == "late")
        sim->delayReplies(1, 150);
    else if (fault == "garble")
        sim->garbleReplies(1);
    else if (fault == "truncate")
        sim->truncateNextReply(1);
    else if (fault == "mute")
        sim->setMute(true);

    bool ok;
    QString message;
    if (operation == "signature") {
        QString signature;
        ok = com->readSignature(&signature);
        message = com->lastErrorText();
        if (ok)
            QCOMPARE(signature, QString("1E950F"));
    } else if (operation == "page write") {
        const QByteArray page = randomImage(128, 6);
        ok = writeFlash({page, {{0, 128}}}, &message);
        if (ok)
            QCOMPARE(toBytes(sim->flash()).left(128), page);
    } else {
        QByteArray data;
        ok = readFlash({{0, 256}}, &data, &message);
        if (ok)
            QCOMPARE(data, content);
    }
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        QCOMPARE(message, error);
}

void TestStk500Method::silentBoard_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("message");
    QTest::newRow("boot loader") << int(Stk500Variant::Bootloader) << onPort(text("tr_err_stk500_noloader"));
    QTest::newRow("isp sketch") << int(Stk500Variant::IspSketch) << onPort(text("tr_err_stk500_nosketch"));
}

void TestStk500Method::silentBoard()
{
    QFETCH(int, variant);
    QFETCH(QString, message);
    open(variant);
    sim->setMute(true);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!com->programEnable());
    QCOMPARE(com->lastErrorText(), message);
    // About a second of attempts, then the answer: never a hang.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestStk500Method::resetPulses_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("resets");
    // The opening's pulse serves the first entry; the next pulses again.
    QTest::newRow("boot loader") << int(Stk500Variant::Bootloader) << 20 << 2;
    // Started too late for the first attempt: reset again, which also
    // clears what the board kept of that attempt.
    QTest::newRow("boot loader, slow start") << int(Stk500Variant::Bootloader) << 200 << 4;
    QTest::newRow("isp sketch: the modem lines stay") << int(Stk500Variant::IspSketch) << 20 << 0;
}

void TestStk500Method::resetPulses()
{
    QFETCH(int, variant);
    QFETCH(int, startMs);
    QFETCH(int, resets);
    Simulator::BoardTimes times = sim->boardTimes();
    times.startDelay = std::chrono::milliseconds(startMs);
    sim->setBoardTimes(times);
    com.reset(new TestableComThread);
    com->setDevice(simDeviceInfo(*sim));
    QVERIFY(com->openPort({"SIM", 115200, SynchMode::Stk500, variant, 0}));
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
    QCOMPARE(sim->resetCount(), resets);
    QString signature;
    QVERIFY(com->readSignature(&signature));
    QCOMPARE(signature, QString("1E950F"));
}

// A boot loader erases each page it writes and nothing else: exactly the
// pages the file named are written, one of nothing but 0xFF among them, and
// every other page keeps what it held.
void TestStk500Method::bootloaderLeavesUnnamedPages()
{
    open(Stk500Variant::Bootloader);
    const QByteArray before = randomImage(sim->flashSize(), 9);
    sim->setFlash(bytesOf(before));
    QVERIFY(com->programEnable());
    QByteArray image(2048, char(0xFF));
    const QByteArray program = randomImage(100, 10);
    image.replace(0, 100, program);
    QVERIFY(writeFlash({image, {{0, 100}, {1024, 128}}}));
    QByteArray expected = before;
    expected.replace(0, 128, program + QByteArray(28, char(0xFF)));
    expected.replace(1024, 128, QByteArray(128, char(0xFF)));
    QCOMPARE(toBytes(sim->flash()), expected);
    QByteArray read;
    QVERIFY(readFlash({{0, 100}, {1024, 128}}, &read));
    QCOMPARE(read.left(100), program);
}

void TestStk500Method::bootloaderRefusesFuses()
{
    open(Stk500Variant::Bootloader);
    QVERIFY(com->programEnable());
    sim->clearLog();
    QByteArray fuses("\x12\x34\x56", 3);
    const QString why = MethodTable::refusal(com->method(), Capability::Fuses);
    QVERIFY(!com->readFuses(&fuses));
    QCOMPARE(com->lastErrorText(), why);
    QVERIFY(!com->writeFuses(fuses));
    QCOMPARE(com->lastErrorText(), why);
    QCOMPARE(fuses.at(0), '\x12');
    QVERIFY(sim->writtenBytes().empty());
}

// Set Device gives the sketch the page size, so that it commits each page
// once; Chip Erase and the EEPROM bytes travel as the chip's instructions.
void TestStk500Method::sketchWritesPagesAndEepromBytes()
{
    open(Stk500Variant::IspSketch);
    QVERIFY(com->programEnable());
    sim->clearLog();
    const QByteArray flash = randomImage(300, 12);
    const QByteArray eeprom = randomImage(10, 13);
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(flash, eeprom));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QCOMPARE(toBytes(sim->flash()).left(300), flash);
    QCOMPARE(toBytes(sim->eeprom()).left(10), eeprom);
    int erases = 0;
    int commits = 0;
    int eepromBytes = 0;
    for (const auto &instruction : sim->spiInstructions()) {
        erases += instruction[0] == 0xAC && instruction[1] == 0x80;
        commits += instruction[0] == 0x4C;
        eepromBytes += instruction[0] == 0xC0;
    }
    QCOMPARE(erases, 1);
    QCOMPARE(commits, 3);
    QCOMPARE(eepromBytes, 10);
}

// Flash past 128 KiB: both boards take the third address byte in Universal
// (the sketch shifts it to the chip, the boot loader keeps it for its own
// SPM and LPM) before the first page and at the 64 K-word boundary, where a
// read stops and the next begins.
void TestStk500Method::flashPast128KiB_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("boot loader") << int(Stk500Variant::Bootloader);
    QTest::newRow("isp sketch") << int(Stk500Variant::IspSketch);
}

void TestStk500Method::flashPast128KiB()
{
    QFETCH(int, variant);
    sim = Simulator::get("ATmega2560");
    sim->factoryReset();
    quickBoard(sim);
    open(variant, QStringLiteral("SIM:ATmega2560"));
    DeviceInfo device = simDeviceInfo(*sim);
    device.flashWaitMs = device.eraseWaitMs = 0;
    com->setDevice(device);
    QVERIFY(com->programEnable());
    // The ext bytes of every Universal Load Extended Address Byte sent.
    const auto extendedBytes = [this] {
        const QByteArray sent = toBytes(sim->writtenBytes());
        const QByteArray head("V\x4D\x00", 3);
        QList<int> found;
        for (int at = sent.indexOf(head); at >= 0 && at + 6 <= sent.size(); at = sent.indexOf(head, at + 1)) {
            if (sent.at(at + 4) == 0 && sent.at(at + 5) == ' ')
                found << uint8_t(sent.at(at + 3));
        }
        return found;
    };

    // The first page, and two on either side of the boundary.
    QByteArray image(0x20200, char(0xFF));
    image.replace(0, 256, randomImage(256, 21));
    image.replace(0x1FE00, 0x400, randomImage(0x400, 22));
    sim->clearLog();
    QString message;
    QVERIFY2(writeFlash({image, {{0, 256}, {0x1FE00, 0x400}}}, &message), qPrintable(message));
    QCOMPARE(extendedBytes(), (QList<int>{0, 1}));
    QByteArray expected(sim->flashSize(), char(0xFF));
    expected.replace(0, image.size(), image);
    QVERIFY2(toBytes(sim->flash()) == expected, "the chip's flash differs from the image");

    sim->clearLog();
    QByteArray read;
    QVERIFY2(readFlash({{0x1FF80, 256}}, &read, &message), qPrintable(message));
    QCOMPARE(extendedBytes(), (QList<int>{0, 1}));
    QCOMPARE(read.mid(0x1FF80), image.mid(0x1FF80, 256));
}

void TestStk500Method::pseudoTerminalWithoutModemLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("board");
    QTest::newRow("STK500 boot loader") << int(SynchMode::Stk500) << int(Simulator::Board::Bootloader);
    QTest::newRow("Mega boot loader, STK500 version 2")
        << int(SynchMode::Stk500v2) << int(Simulator::Board::MegaBootloader);
}

void TestStk500Method::pseudoTerminalWithoutModemLines()
{
#ifdef Q_OS_LINUX
    QFETCH(int, mode);
    QFETCH(int, board);
    PtyBoard pty{Simulator::Board(board)};
    QVERIFY(!pty.path.isEmpty());
    open(Stk500Variant::Bootloader, pty.path, mode);
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
    QCOMPARE(sim->resetCount(), 1); // the emulator's own, none of ours
    const QByteArray program = randomImage(1000, 14);
    QVERIFY(writeFlash(MemoryImage::whole(program)));
    QByteArray read;
    QVERIFY(readFlash({{0, 1000}}, &read));
    QCOMPARE(read, program);
    if (mode == SynchMode::Stk500) {
        QVERIFY(!com->resetTarget(true));
        QCOMPARE(com->lastErrorText(), text("tr_err_stk500_noreset"));
    } else {
        // The Mega's page counter goes back to the first page only with a
        // reset, which this line cannot send: a second write is refused
        // before it could write a page unerased.
        QString message;
        QVERIFY(!writeFlash(MemoryImage::whole(program), &message));
        QCOMPARE(message, text("tr_err_stk500v2_pageagain"));
        QVERIFY(readFlash({{0, 1000}}, &read));
        QCOMPARE(read, program);
    }
    com->closePort();
#else
    QSKIP("pseudo-terminals as on Linux");
#endif
}

QTEST_GUILESS_MAIN(TestStk500Method)
#include "tst_stk500method.moc"
