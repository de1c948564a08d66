// SPDX-License-Identifier: GPL-3.0-or-later
#include "comtestsupport.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "serialline.h"
#include "simline.h"
#include "stk500v2method.h"

#include <QTranslator>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

QString text(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

QString onPort(const QString &words)
{
    return text("tr_err_onport").arg(QStringLiteral("SIM:ATmega2560"), words);
}

QString commandText(const char *key, const char *command)
{
    return text(key).arg(text(command));
}

// The messages the PC sent since the last clearLog(): each one's body.
QList<QByteArray> sentBodies(const Simulator &sim)
{
    const QByteArray sent = toBytes(sim.writtenBytes());
    QList<QByteArray> bodies;
    for (int at = 0; at + 6 <= sent.size();) {
        const int size = quint8(sent.at(at + 2)) << 8 | quint8(sent.at(at + 3));
        bodies << sent.mid(at + 5, size);
        at += size + 6;
    }
    return bodies;
}

// The Mega plugged in whatever the method expects, reset by the opening of a
// port as the system's DTR does: its boot loader listens.
void resetIntoMegaBootloader()
{
    Simulator::get("ATmega2560")->plugBoardAlways(Simulator::Board::MegaBootloader);
    std::unique_ptr<SerialLine> line(openSimulatorLine("ATmega2560", Simulator::Board::MegaBootloader));
    line->setDtr(true);
    line->setDtr(false);
}

QList<int> commandsSent(const Simulator &sim)
{
    QList<int> ids;
    for (const QByteArray &body : sentBodies(sim))
        ids << quint8(body.at(0));
    return ids;
}

} // namespace

class TestStk500v2Method : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answersChecked_data();
    void answersChecked();
    void programmingModeRefused_data();
    void programmingModeRefused();
    void bootloaderWritesPageAfterPageFromTheFirst();
    void bootloaderRefusesBeforeSending();
    void writeVerifyReadPast128KiB_data();
    void writeVerifyReadPast128KiB();
    void programmerFusesLockAndErase();
    void eepromWrittenAndRead_data();
    void eepromWrittenAndRead();

private:
    void open(int variant);
    bool writeFlash(const MemoryImage &image, QString *message = nullptr);
    bool readFlash(const MemoryStretches &stretches, QByteArray *data, QString *message = nullptr);

    QTranslator translator;
    Simulator *sim = nullptr;
    std::unique_ptr<TestableComThread> com;
};

void TestStk500v2Method::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestStk500v2Method::init()
{
    sim = Simulator::get("ATmega2560");
    sim->factoryReset();
    Simulator::BoardTimes times;
    times.startDelay = 20ms;
    times.pageWrite = 200us;
    times.chipPageWrite = 100us;
    times.eepromByte = 50us;
    times.programmerInstruction = 1us;
    sim->setBoardTimes(times);
}

void TestStk500v2Method::cleanup()
{
    if (com)
        com->closePort();
    com.reset();
    sim->factoryReset();
}

void TestStk500v2Method::open(int variant)
{
    com.reset(new TestableComThread);
    DeviceInfo device = simDeviceInfo(*sim);
    device.fuseGroups = {0, 1, 2};
    device.flashWaitMs = device.eepromWaitMs = device.eraseWaitMs = 0;
    com->setDevice(device);
    QVERIFY2(com->openPort({"SIM:ATmega2560", 115200, SynchMode::Stk500v2, variant, 0}),
             qPrintable(com->lastErrorText()));
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
}

bool TestStk500v2Method::writeFlash(const MemoryImage &image, QString *message)
{
    return runWrite(com.get(), image, MemoryImage(), message);
}

bool TestStk500v2Method::readFlash(const MemoryStretches &stretches, QByteArray *data, QString *message)
{
    return runFlashRead(com.get(), stretches, data, message);
}

// ---------------------------------------------------------------------------

void TestStk500v2Method::answersChecked_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error"); // empty: the operation succeeds
    const int loader = Stk500v2Variant::Bootloader;
    const int programmer = Stk500v2Variant::Programmer;
    QTest::newRow("wrong sequence number once: signed on again") << loader << "sequence"
                                                                 << "signature" << QString();
    QTest::newRow("bad checksum once, boot loader: the page again, after its address")
        << loader << "checksum"
        << "page write" << QString();
    QTest::newRow("bad checksum once, programmer") << programmer << "checksum"
                                                   << "page read" << QString();
    QTest::newRow("answer dropped once in a page write: the page again, after its address")
        << loader << "drop"
        << "page write" << QString();
    QTest::newRow("answer dropped once in a page read") << programmer << "drop"
                                                        << "page read" << QString();
    QTest::newRow("answer late") << programmer << "late"
                                 << "signature" << QString();
    QTest::newRow("garbled start") << loader << "garble"
                                   << "page read" << QString();
    QTest::newRow("bad checksum every time")
        << loader << "checksums"
        << "signature" << onPort(commandText("tr_err_stk500v2_noanswer", "tr_stk500v2_readsignature"));
    QTest::newRow("silent from then on")
        << programmer << "mute"
        << "page read" << onPort(commandText("tr_err_stk500v2_noanswer", "tr_stk500v2_loadaddress"));
}

// Every answer is checked; one that is lost, late, garbled or of another
// sequence number is met by signing on again and sending the command once
// more (after its Load Address, which a lost answer may have moved on), and
// otherwise fails naming the command.
void TestStk500v2Method::answersChecked()
{
    QFETCH(int, variant);
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QString, error);
    const QByteArray content = randomImage(1024, 5);
    sim->setFlash(bytesOf(content));
    open(variant);
    if (fault == "sequence")
        sim->wrongSequenceReplies(1);
    else if (fault == "checksum")
        sim->badChecksumReplies(1);
    else if (fault == "checksums")
        sim->badChecksumReplies(1000);
    else if (fault == "drop")
        sim->dropReplies(1);
    else if (fault == "late")
        sim->delayReplies(1, 250);
    else if (fault == "garble")
        sim->garbleReplies(1);
    else if (fault == "mute")
        sim->setMute(true);

    bool ok;
    QString message;
    if (operation == "signature") {
        QString signature;
        ok = com->readSignature(&signature);
        message = com->lastErrorText();
        if (ok)
            QCOMPARE(signature, QString("1E9801"));
    } else if (operation == "page write") {
        const QByteArray pages = randomImage(512, 6);
        ok = writeFlash(MemoryImage::whole(pages), &message);
        // A page sent again after a lost answer moves the boot loader's
        // counter one page further, past the image: only the image is sure.
        if (ok)
            QCOMPARE(toBytes(sim->flash()).left(512), pages);
    } else {
        QByteArray data;
        ok = readFlash({{0, 1024}}, &data, &message);
        if (ok)
            QCOMPARE(data, content);
    }
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        QCOMPARE(message, error);
}

void TestStk500v2Method::programmingModeRefused_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("message");
    QTest::newRow("boot loader, silent")
        << int(Stk500v2Variant::Bootloader) << "mute" << onPort(text("tr_err_stk500v2_noloader"));
    QTest::newRow("programmer, silent")
        << int(Stk500v2Variant::Programmer) << "mute" << onPort(text("tr_err_stk500v2_noprogrammer"));
    // An STK500 version 1 boot loader answers, but never signs on.
    QTest::newRow("boot loader, another protocol")
        << int(Stk500v2Variant::Bootloader) << "stk500" << onPort(text("tr_err_stk500v2_noloader"));
    // The Mega's boot loader where a programmer is expected: told before
    // anything is written.
    QTest::newRow("programmer expected, the Mega's boot loader answers")
        << int(Stk500v2Variant::Programmer) << "mega" << text("tr_err_stk500v2_isbootloader");
    // The programmer says so at once.
    QTest::newRow("programmer, no chip")
        << int(Stk500v2Variant::Programmer) << "no chip"
        << commandText("tr_err_stk500v2_status", "tr_stk500v2_enterprogmode").arg("C0");
}

void TestStk500v2Method::programmingModeRefused()
{
    QFETCH(int, variant);
    QFETCH(QString, board);
    QFETCH(QString, message);
    if (board == "mute")
        sim->setMute(true);
    else if (board == "no chip")
        sim->setChipAbsent(true);
    else if (board == "mega")
        resetIntoMegaBootloader();
    else
        sim->plugBoardAlways(Simulator::Board::Bootloader);
    com.reset(new TestableComThread);
    com->setDevice(simDeviceInfo(*sim));
    QVERIFY(com->openPort({"SIM:ATmega2560", 115200, SynchMode::Stk500v2, variant, 0}));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!com->programEnable());
    QCOMPARE(com->lastErrorText(), message);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// The boot loader erases the page at its own counter, whatever page it
// writes: the pages go in order from the first, those the image leaves out
// as 0xFF, none twice and never Chip Erase. A page skipped would be written
// over what it held. A second write begins with a reset, which sets the
// counter back.
void TestStk500v2Method::bootloaderWritesPageAfterPageFromTheFirst()
{
    const QByteArray before = randomImage(sim->flashSize(), 9);
    sim->setFlash(bytesOf(before));
    open(Stk500v2Variant::Bootloader);
    const int page = sim->flashPageSize();
    QByteArray image(7 * page, char(0xFF));
    image.replace(0, 100, randomImage(100, 10));
    image.replace(3 * page, page, randomImage(page, 11));
    image.replace(5 * page + 10, page, randomImage(page, 12));
    const MemoryImage named{image, {{0, 100}, {3 * page, page}, {5 * page + 10, page}}};
    for (int round = 0; round < 2; ++round) {
        sim->clearLog();
        const int resets = sim->resetCount();
        QString message;
        QVERIFY2(writeFlash(named, &message), qPrintable(message));
        QCOMPARE(sim->resetCount(), resets + round);
        QList<int> flashAddresses;
        for (const QByteArray &body : sentBodies(*sim)) {
            QVERIFY(quint8(body.at(0)) != 0x12);
            if (body.at(0) == 0x06)
                flashAddresses << (quint8(body.at(3)) << 8 | quint8(body.at(4)));
        }
        // A boot loader just reset stands at address 0: no Load Address.
        QCOMPARE(flashAddresses, QList<int>());
        QCOMPARE(commandsSent(*sim).count(0x13), 7);
        QByteArray expected = before;
        expected.replace(0, image.size(), image);
        QVERIFY2(toBytes(sim->flash()) == expected, "the flash differs from the image");
    }
}

// What the boot loader cannot do is refused in its own words before a byte
// is sent, and so is an image that reaches into its boot section.
void TestStk500v2Method::bootloaderRefusesBeforeSending()
{
    open(Stk500v2Variant::Bootloader);
    sim->clearLog();
    const QString noFuses = QCoreApplication::translate("Messages", "tr_err_megaloader_nofuses");
    QByteArray fuses("\x12\x34\x56", 3);
    QVERIFY(!com->writeFuses(fuses));
    QCOMPARE(com->lastErrorText(), noFuses);
    QVERIFY(!com->readFuses(&fuses));
    QCOMPARE(com->lastErrorText(), noFuses);
    QVERIFY(!com->writeLockBits(0x3C));
    QCOMPARE(com->lastErrorText(), noFuses);
    QVERIFY(!com->chipErase());
    QCOMPARE(com->lastErrorText(), QCoreApplication::translate("Messages", "tr_err_megaloader_noerase"));
    QVERIFY(sim->writtenBytes().empty());

    const int end = Stk500v2Method::applicationEnd(sim->flashSize());
    QCOMPARE(end, 0x3E000);
    QString message;
    QVERIFY(!writeFlash({QByteArray(end + 2, char(0)), {{end - 2, 4}}}, &message));
    QCOMPARE(message, text("tr_err_stk500v2_pastapplication").arg("0x3E000", "0x3E002"));
    QVERIFY(!commandsSent(*sim).contains(0x13));
}

void TestStk500v2Method::writeVerifyReadPast128KiB_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("boot loader") << int(Stk500v2Variant::Bootloader);
    QTest::newRow("programmer") << int(Stk500v2Variant::Programmer);
}

// Over 128 KiB: the boot loader takes the word address in all 32 bits; the
// programmer is told by bit 31 to send Load Extended Address Byte to the
// chip, which it does at the 64 K-word boundary.
void TestStk500v2Method::writeVerifyReadPast128KiB()
{
    QFETCH(int, variant);
    open(variant);
    const QByteArray image = randomImage(0x20000 + 0x800, 21);
    sim->clearLog();
    QString message;
    QVERIFY2(writeFlash(MemoryImage::whole(image), &message), qPrintable(message));
    QVERIFY2(toBytes(sim->flash()).left(image.size()) == image, "the flash differs from the image");
    // A read of its own, as kiplo-cli read does it, after a new opening.
    com->closePort();
    open(variant);
    QByteArray read;
    QVERIFY2(readFlash({{0x1FF00, 0x400}}, &read, &message), qPrintable(message));
    QCOMPARE(read.mid(0x1FF00), image.mid(0x1FF00, 0x400));
    if (variant == Stk500v2Variant::Programmer) {
        QList<int> extended;
        for (const auto &instruction : sim->spiInstructions()) {
            if (instruction[0] == 0x4D)
                extended << instruction[2];
        }
        QCOMPARE(extended, (QList<int>{0, 1, 0, 1}));
    }
}

void TestStk500v2Method::programmerFusesLockAndErase()
{
    open(Stk500v2Variant::Programmer);
    const QByteArray written("\xE2\xD9\xFD", 3);
    QVERIFY2(com->writeFuses(written), qPrintable(com->lastErrorText()));
    QCOMPARE(sim->fuses(), (std::array<uint8_t, 3>{0xE2, 0xD9, 0xFD}));
    QByteArray read;
    sim->clearLog();
    QVERIFY(com->readFuses(&read));
    QCOMPARE(read, written);
    QCOMPARE(commandsSent(*sim), (QList<int>{0x18, 0x18, 0x18}));
    QVERIFY(com->writeLockBits(0xFC));
    unsigned char lock = 0;
    QVERIFY(com->readLockBits(&lock));
    QCOMPARE(lock, 0xFC);
    sim->setFlash(bytesOf(randomImage(1024, 3)));
    sim->clearLog();
    QVERIFY(com->chipErase());
    QCOMPARE(toBytes(sim->flash()).left(1024), QByteArray(1024, char(0xFF)));
    QVERIFY(com->readLockBits(&lock));
    QCOMPARE(lock, 0xFF);
    QCOMPARE(commandsSent(*sim), (QList<int>{0x12, 0x1A}));
}

void TestStk500v2Method::eepromWrittenAndRead_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("boot loader") << int(Stk500v2Variant::Bootloader);
    QTest::newRow("programmer") << int(Stk500v2Variant::Programmer);
}

// EEPROM in byte addresses, beside flash in word addresses: each Load
// Address says which.
void TestStk500v2Method::eepromWrittenAndRead()
{
    QFETCH(int, variant);
    const QByteArray before = randomImage(sim->eepromSize(), 30);
    sim->setEeprom(bytesOf(before));
    open(variant);
    const QByteArray flash = randomImage(600, 31);
    const QByteArray eeprom = randomImage(104, 32);
    EventRecorder writer(com.get());
    QVERIFY(com->startWrite({flash, {{0, 600}}}, {eeprom, {{16, 88}}}));
    QVERIFY(writer.waitFinished());
    QCOMPARE(writer.reports.last().result, 0);
    // The programmer's Chip Erase clears the EEPROM too (EESAVE unprogrammed).
    QByteArray expected =
        variant == Stk500v2Variant::Programmer ? QByteArray(before.size(), char(0xFF)) : before;
    expected.replace(16, 88, eeprom.mid(16, 88));
    QCOMPARE(toBytes(sim->eeprom()), expected);
    QCOMPARE(toBytes(sim->flash()).left(600), flash);
    EventRecorder reader(com.get());
    QVERIFY(com->startReadEeprom({{16, 100}}));
    QVERIFY(reader.waitFinished());
    QCOMPARE(reader.reports.last().result, 0);
    QCOMPARE(reader.reports.last().data.mid(16, 100), expected.mid(16, 100));
}

QTEST_GUILESS_MAIN(TestStk500v2Method)
#include "tst_stk500v2method.moc"
