// SPDX-License-Identifier: GPL-3.0-or-later
#include "comtestsupport.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "tsanannotations.h"

#include <QElapsedTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QString text(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

// Page data that no command frame could be mistaken for.
QByteArray plainImage(int size)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char(1 + i % 61);
    return image;
}

// Frames that start a bridge command or instruction; page data (plainImage
// bytes and the 0xFF padding) and fillers left out.
QList<QByteArray> commandStarts(const QList<QByteArray> &frames)
{
    QList<QByteArray> out;
    for (const QByteArray &f : frames)
        if (f != QByteArray(4, char(0xFF)) &&
            (f.startsWith('\xFF') || f.at(0) == '\xAC' || f.at(0) == '\x4C'))
            out << f;
    return out;
}

// The flash addressing of a job as a run-length trace: each Load Extended
// Address Byte with its byte ("4D01"), and between them how many page commits
// ("4Cx512"), block reads ("C1x512") or byte reads ("Rx131072") came.
QString addressTrace(const QList<QByteArray> &instructions)
{
    QStringList tokens;
    for (const QByteArray &i : instructions) {
        const auto op = uint8_t(i.at(0));
        if (op == 0x4D) {
            tokens << QStringLiteral("4D%1").arg(uint8_t(i.at(2)), 2, 16, QLatin1Char('0'));
            continue;
        }
        const QString token = op == 0x4C                               ? QStringLiteral("4C")
                              : op == 0xFF && uint8_t(i.at(1)) == 0xC1 ? QStringLiteral("C1")
                              : op == 0x20 || op == 0x28               ? QStringLiteral("R")
                                                                       : QString();
        if (!token.isEmpty())
            tokens << token;
    }
    QStringList runs;
    for (int k = 0; k < tokens.size();) {
        int n = 1;
        while (k + n < tokens.size() && tokens[k + n] == tokens[k])
            ++n;
        runs << (tokens[k].startsWith(QLatin1String("4D"))
                     ? tokens[k]
                     : tokens[k] + QLatin1Char('x') + QString::number(n));
        k += n;
    }
    return runs.join(QLatin1Char(' '));
}

// What the target was sent: through the bridge the frames that are not
// fillers, the bytes of the pages it loaded left out; over the SPI wiring
// every instruction.
QList<QByteArray> sentInstructions(const Simulator &sim, int mode)
{
    QList<QByteArray> out;
    if (mode == SynchMode::Spi) {
        for (const auto &i : sim.spiInstructions())
            out << QByteArray(reinterpret_cast<const char *>(i.data()), 4);
        return out;
    }
    const QList<QByteArray> frames = commandFrames(sim);
    for (int k = 0; k < frames.size(); ++k) {
        out << frames[k];
        if (frames[k].startsWith("\xFF\xC0"))
            k += sim.flashPageSize() / 4;
    }
    return out;
}

} // namespace

class TestComThreadJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void writeProgress_data();
    void writeProgress();
    void eepromPagesAtByteAddresses();
    void blockReadCommands_data();
    void blockReadCommands();
    void spiReadInstructions();
    void writeThenReadBackEveryChip_data();
    void writeThenReadBackEveryChip();
    void chipEraseUnanswered();
    void portVanishes_data();
    void portVanishes();
    void impossibleDeviceIsRefused_data();
    void impossibleDeviceIsRefused();
    void startWithPortClosed();
    void unknownJobPostsNothing_data();
    void unknownJobPostsNothing();
    void monitorSendsQueuedText();
    void monitorSendsLongQueueInOrder();
    void longQueueLeavesThePortToOthers();
    void monitorDeliversGreetingAndEndsCleanly();
    void stopMonitorWithoutJobReturnsAtOnce();

    void slowLineThroughBufferedAdapter_data();
    void slowLineThroughBufferedAdapter();
    void strayBytesInBlockRead_data();
    void strayBytesInBlockRead();
    void readStartsFromCleanQueue();
    void spiReadFailsWhenPortBusy();
    void readFirstBytes_data();
    void readFirstBytes();
    void readStretchesAsksOnlyTheirBlocks();
    void blankFlashPagesAreNotSent_data();
    void blankFlashPagesAreNotSent();
    void flashPast128KiB_data();
    void flashPast128KiB();

private:
    void open(const char *chip, int mode);

    QTranslator translator;
    Simulator *sim = nullptr;
    DeviceInfo info;
    std::unique_ptr<TestableComThread> com;
};

void TestComThreadJobs::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestComThreadJobs::open(const char *chip, int mode)
{
    sim = Simulator::get(chip);
    QVERIFY(sim);
    sim->factoryReset();
    info = simDeviceInfo(*sim);
    com.reset(new TestableComThread);
    com->setDevice(info);
    QVERIFY(com->openPort({QStringLiteral("SIM:") + chip, 115200, mode, 0, 0}));
    if (mode == SynchMode::Async)
        QVERIFY(com->resetTarget(false));
    else
        QVERIFY(com->programEnable());
    sim->clearLog();
}

void TestComThreadJobs::cleanup()
{
    if (com) {
        com->stopMonitor();
        com->closePort();
    }
    com.reset();
    if (sim)
        sim->factoryReset();
}

void TestComThreadJobs::writeProgress_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("async, 100 bytes on 64-byte pages")
        << int(SynchMode::Async) << 100
        << QStringList{"1 0/0", "P 0/128", "P 64/128", "P 128/128", "P 128/128", "1 end 0"};
    QTest::newRow("spi, 100 bytes on 64-byte pages")
        << int(SynchMode::Spi) << 100
        << QStringList{"P 0/128", "P 0/128", "P 64/128", "P 128/128", "1 end 0"};
    QTest::newRow("async, empty image")
        << int(SynchMode::Async) << 0 << QStringList{"1 0/0", "P 0/0", "P 0/0", "1 end 0"};
}

void TestComThreadJobs::writeProgress()
{
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(QStringList, expected);
    open("ATmega88", mode);
    const QByteArray image = plainImage(size);
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(image, QByteArray()));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.sequence(), expected);

    const QByteArray flash = toBytes(sim->flash());
    QCOMPARE(flash.left(size), image);
    QCOMPARE(flash.mid(size, 128 - size), QByteArray(128 - size, char(0xFF)));
    if (mode == SynchMode::Async) {
        QList<QByteArray> expectedCommands{bytes({0xAC, 0x80, 0, 0}), bytes({0xFF, 0xCE, 0x00, 0x40})};
        if (size > 0)
            expectedCommands << bytes({0xFF, 0xC0, 0, 0}) << bytes({0x4C, 0, 0, 0})
                             << bytes({0xFF, 0xC0, 0, 0}) << bytes({0x4C, 0, 32, 0});
        QCOMPARE(commandStarts(commandFrames(*sim)), expectedCommands);
    }
}

void TestComThreadJobs::eepromPagesAtByteAddresses()
{
    open("ATmega88", SynchMode::Async);
    EventRecorder receiver(com.get());
    const QByteArray eeprom = bytes({1, 2, 3, 4, 5, 6});
    QVERIFY(com->startWrite(QByteArray(), eeprom));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.sequence(),
             (QStringList{"1 0/0", "P 0/0", "P 0/0", "P 0/8", "P 4/8", "P 8/8", "P 8/8", "1 end 0"}));
    const QList<QByteArray> frames = commandFrames(*sim);
    const QList<QByteArray> expected{bytes({0xAC, 0x80, 0, 0}),
                                     bytes({0xFF, 0xCE, 0x00, 0x40}),
                                     bytes({0xFF, 0xCE, 0x00, 0x04}),
                                     bytes({0xFF, 0xC2, 0, 0}),
                                     bytes({1, 2, 3, 4}),
                                     bytes({0xC2, 0, 0, 0}),
                                     bytes({0xFF, 0xC2, 0, 0}),
                                     bytes({5, 6, 0xFF, 0xFF}),
                                     bytes({0xC2, 0, 4, 0})};
    QCOMPARE(frames, expected);
    QCOMPARE(toBytes(sim->eeprom()).left(8), bytes({1, 2, 3, 4, 5, 6, 0xFF, 0xFF}));
}

void TestComThreadJobs::blockReadCommands_data()
{
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QList<QByteArray>>("expected");
    QList<QByteArray> flashCommands{bytes({0xFF, 0xCE, 0x01, 0x00})};
    for (int word = 0; word <= 896; word += 128)
        flashCommands << bytes({0xFF, 0xC1, word >> 8, word & 0xFF});
    QTest::newRow("flash, 2048 bytes in eight blocks") << true << flashCommands;
    QTest::newRow("eeprom, 128 bytes in one block")
        << false << QList<QByteArray>{bytes({0xFF, 0xCE, 0x00, 0x80}), bytes({0xFF, 0xC3, 0x00, 0x00})};
}

void TestComThreadJobs::blockReadCommands()
{
    QFETCH(bool, flash);
    QFETCH(QList<QByteArray>, expected);
    open("ATtiny2313", SynchMode::Async);
    const QByteArray content = randomImage(flash ? 2048 : 128, 11);
    if (flash)
        sim->setFlash(std::vector<uint8_t>(content.begin(), content.end()));
    else
        sim->setEeprom(std::vector<uint8_t>(content.begin(), content.end()));
    EventRecorder receiver(com.get());
    QVERIFY(flash ? com->startReadFlash() : com->startReadEeprom());
    QVERIFY(receiver.waitFinished());
    QCOMPARE(commandFrames(*sim), expected);
    const EventRecorder::Report last = receiver.reports.last();
    QCOMPARE(last.kind, flash ? int(ComThread::ReadFlash) : int(ComThread::ReadEeprom));
    QCOMPARE(last.result, 0);
    QCOMPARE(last.data, content);
    // One report per block between 0/total and total/total.
    QCOMPARE(receiver.reports.size(), expected.size() - 1 + 3);
}

void TestComThreadJobs::spiReadInstructions()
{
    open("ATtiny2313", SynchMode::Spi);
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash());
    QVERIFY(receiver.waitFinished());
    const std::vector<std::array<uint8_t, 4>> sent = sim->spiInstructions();
    QVERIFY(sent.size() >= 4);
    QCOMPARE(sent[0], (std::array<uint8_t, 4>{0x20, 0, 0, 0}));
    QCOMPARE(sent[1], (std::array<uint8_t, 4>{0x28, 0, 0, 0}));
    QCOMPARE(sent[2], (std::array<uint8_t, 4>{0x20, 0, 1, 0}));
    QCOMPARE(sent[3], (std::array<uint8_t, 4>{0x28, 0, 1, 0}));
    QCOMPARE(receiver.reports.last().result, 2048);
    // A report at every page boundary: 64 pages, plus the first and last.
    QCOMPARE(receiver.reports.size(), 64 + 2 + 1);
}

void TestComThreadJobs::writeThenReadBackEveryChip_data()
{
    QTest::addColumn<QByteArray>("chip");
    QTest::addColumn<int>("mode");
    for (const char *chip : {"ATtiny2313", "ATmega88", "ATmega88PA", "ATmega328P"}) {
        QTest::addRow("%s async", chip) << QByteArray(chip) << int(SynchMode::Async);
        QTest::addRow("%s spi", chip) << QByteArray(chip) << int(SynchMode::Spi);
    }
}

void TestComThreadJobs::writeThenReadBackEveryChip()
{
    QFETCH(QByteArray, chip);
    QFETCH(int, mode);
    open(chip.constData(), mode);
    const QByteArray flash = randomImage(sim->flashSize(), 100);
    const QByteArray eeprom = mode == SynchMode::Async ? randomImage(sim->eepromSize(), 200) : QByteArray();
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(flash, eeprom));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QCOMPARE(toBytes(sim->flash()), flash);
    if (!eeprom.isEmpty())
        QCOMPARE(toBytes(sim->eeprom()), eeprom);

    receiver.reports.clear();
    QVERIFY(com->startReadFlash());
    QVERIFY(receiver.waitFinished());
    QVERIFY(receiver.reports.last().result >= 0);
    QCOMPARE(receiver.reports.last().data, flash);
    if (!eeprom.isEmpty()) {
        receiver.reports.clear();
        QVERIFY(com->startReadEeprom());
        QVERIFY(receiver.waitFinished());
        QCOMPARE(receiver.reports.last().data, eeprom);
    }
}

void TestComThreadJobs::chipEraseUnanswered()
{
    open("ATmega328P", SynchMode::Async);
    sim->setMute(true);
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(QByteArray(10, 'x'), QByteArray()));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.sequence(), (QStringList{"1 0/0", "1 end -1"}));
    QCOMPARE(receiver.reports.last().message,
             text("tr_ioerr_receive") + QStringLiteral(" SIM:ATmega328P 115200bps"));
    sim->setMute(false);
}

void TestComThreadJobs::portVanishes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("job");
    QTest::addColumn<QString>("key");
    QTest::newRow("async write") << int(SynchMode::Async) << int(ComThread::Write) << "tr_ioerr_send";
    QTest::newRow("async read") << int(SynchMode::Async) << int(ComThread::ReadFlash) << "tr_ioerr_send";
    QTest::newRow("spi write") << int(SynchMode::Spi) << int(ComThread::Write) << "tr_ioerr_pin";
    QTest::newRow("spi read") << int(SynchMode::Spi) << int(ComThread::ReadFlash) << "tr_ioerr_pin";
    QTest::newRow("monitor") << int(SynchMode::Async) << int(ComThread::Monitor) << "";
}

void TestComThreadJobs::portVanishes()
{
    QFETCH(int, mode);
    QFETCH(int, job);
    QFETCH(QString, key);
    open("ATmega328P", mode);
    EventRecorder receiver(com.get());
    if (mode == SynchMode::Async)
        sim->vanishAfterWrittenBytes(job == ComThread::Monitor ? 32 : 32 * 4);
    else // the SPI method writes no bytes: the adapter goes once the transfer runs
        receiver.onReport = [this](const EventRecorder::Report &r) {
            if (r.kind == ComThread::ProgressKind)
                sim->vanishNow();
        };
    switch (job) {
    case ComThread::Write:
        QVERIFY(com->startWrite(randomImage(32768, 3), QByteArray()));
        break;
    case ComThread::ReadFlash:
        QVERIFY(com->startReadFlash());
        break;
    default:
        QVERIFY(com->startMonitor());
        break;
    }
    QVERIFY(receiver.waitFinished(10000));
    const EventRecorder::Report last = receiver.reports.last();
    QCOMPARE(last.kind, job);
    QCOMPARE(last.result, -1);
    QVERIFY(last.data.isEmpty());
    if (!key.isEmpty())
        QVERIFY2(last.message.startsWith(text(key.toLatin1().constData())), qPrintable(last.message));
    QVERIFY(com->wait(5000));
    sim->reconnect();
}

void TestComThreadJobs::impossibleDeviceIsRefused_data()
{
    QTest::addColumn<int>("flashPageSize");
    QTest::addColumn<int>("eepromPageSize");
    QTest::newRow("blank record") << 0 << 0;
    QTest::newRow("odd flash page") << 63 << 4;
    QTest::newRow("page larger than a block") << 8192 << 4;
}

void TestComThreadJobs::impossibleDeviceIsRefused()
{
    QFETCH(int, flashPageSize);
    QFETCH(int, eepromPageSize);
    open("ATmega88", SynchMode::Async);
    DeviceInfo odd;
    odd.flashPageSize = flashPageSize;
    odd.flashPageCount = 4;
    odd.eepromPageSize = eepromPageSize;
    odd.eepromPageCount = eepromPageSize ? 4 : 0;
    com->setDevice(odd);
    EventRecorder receiver(com.get());
    QVERIFY(!com->startWrite(QByteArray(4, 'x'), QByteArray()));
    QCOMPARE(com->lastErrorText(), text("tr_err_baddevice"));
    QVERIFY(!com->startReadFlash());
    QCoreApplication::processEvents();
    QVERIFY(receiver.reports.isEmpty());
    QVERIFY(sim->writtenBytes().empty());
    QVERIFY(!text("tr_err_baddevice").startsWith(QLatin1String("tr_")));
}

void TestComThreadJobs::startWithPortClosed()
{
    open("ATmega88", SynchMode::Async);
    com->closePort();
    EventRecorder receiver(com.get());
    QVERIFY(!com->startReadFlash());
    QCOMPARE(com->lastErrorText(), text("tr_err_ionotopend"));
    QVERIFY(!com->startMonitor());
    QCoreApplication::processEvents();
    QVERIFY(receiver.reports.isEmpty());
}

void TestComThreadJobs::unknownJobPostsNothing_data()
{
    QTest::addColumn<int>("jobType");
    QTest::newRow("0") << 0;
    QTest::newRow("4") << 4;
}

void TestComThreadJobs::unknownJobPostsNothing()
{
    // Starting the thread with a job type that names no job.
    class Probe : public TestableComThread
    {
    public:
        void runJob(int type)
        {
            jobType = type;
            start();
            wait();
        }
    };
    QFETCH(int, jobType);
    open("ATmega88", SynchMode::Async);
    Probe probe;
    probe.setDevice(info);
    EventRecorder receiver(&probe);
    probe.runJob(jobType);
    QCoreApplication::processEvents();
    QVERIFY(receiver.reports.isEmpty());
}

void TestComThreadJobs::monitorSendsQueuedText()
{
    open("ATmega88", SynchMode::Async);
    EventRecorder receiver(com.get());
    QVERIFY(com->startMonitor());
    // The receiver goes with this function, also when a check fails.
    const auto stopFirst = qScopeGuard([this] { com->stopMonitor(); });
    QTRY_VERIFY(receiver.received().contains("\n")); // the greeting has come
    sim->clearLog();
    QVERIFY(com->sendText("ab"));
    QTRY_VERIFY(receiver.received().endsWith("ab"));
    const std::vector<uint8_t> written = sim->writtenBytes();
    const QByteArray block = toBytes(written).left(32);
    QCOMPARE(block, bytes({0xFF, 0xF1, 0x61, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
                           0xFF, 0xF1, 0x62, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}));
    QVERIFY(com->stopMonitor());
}

void TestComThreadJobs::monitorSendsLongQueueInOrder()
{
    open("ATmega88", SynchMode::Async);
    EventRecorder receiver(com.get());
    QVERIFY(com->startMonitor());
    // The receiver goes with this function, also when a check fails.
    const auto stopFirst = qScopeGuard([this] { com->stopMonitor(); });
    QTRY_VERIFY(receiver.received().contains("\n"));
    const int before = receiver.received().size();
    QByteArray text;
    for (int i = 0; i < 700; ++i)
        text.append(char('a' + i % 26));
    QVERIFY(com->sendText(text));
    QTRY_COMPARE(receiver.received().mid(before), text);
    QVERIFY(com->stopMonitor());
}

void TestComThreadJobs::longQueueLeavesThePortToOthers()
{
    // 4000 characters take 64000 bytes, over five seconds at 115200 baud.
    // The monitor sends them a slice per pass, so pin polling gets the port
    // in between and a stop does not wait for the rest.
    open("ATmega88", SynchMode::Async);
    sim->setLineRate(115200);
    EventRecorder receiver(com.get());
    QVERIFY(com->startMonitor());
    const auto stopFirst = qScopeGuard([this] { com->stopMonitor(); });
    QVERIFY(com->sendText(QByteArray(4000, 'x')));
    QTRY_VERIFY(receiver.received().contains('x'));
    int states[6];
    QVERIFY2(com->readPins(states), qPrintable(com->lastErrorText()));
    QVERIFY(com->stopMonitor());
    QVERIFY(receiver.received().count('x') < 4000);
}

void TestComThreadJobs::monitorDeliversGreetingAndEndsCleanly()
{
    open("ATmega88", SynchMode::Async);
    EventRecorder receiver(com.get());
    QVERIFY(com->startMonitor());
    // The receiver goes with this function, also when a check fails.
    const auto stopFirst = qScopeGuard([this] { com->stopMonitor(); });
    QTRY_VERIFY(receiver.received().endsWith("\n"));
    QVERIFY(sim->targetRunning());
    // However many events it took, the greeting came whole and nothing else.
    QCOMPARE(receiver.received(), QByteArray("Hello from ATmega88\r\n"));
    for (const EventRecorder::Report &r : qAsConst(receiver.reports))
        QVERIFY(r.kind == ComThread::Monitor && !r.finished);
    sim->clearLog();
    QVERIFY(com->stopMonitor());
    QCoreApplication::processEvents();
    const EventRecorder::Report last = receiver.reports.last();
    QCOMPARE(last.kind, int(ComThread::Monitor));
    QVERIFY(last.finished);
    QCOMPARE(last.result, 0);
    QCOMPARE(commandFrames(*sim).last(), bytes({0xFF, 0x06, 0, 0}));
    QVERIFY(!com->isMonitorRunning());
}

void TestComThreadJobs::stopMonitorWithoutJobReturnsAtOnce()
{
    open("ATmega88", SynchMode::Async);
    QElapsedTimer t;
    t.start();
    QVERIFY(com->stopMonitor());
    // A stop that waited for a monitor job would not return at all; the bound
    // leaves room for a loaded machine.
    QVERIFY(t.elapsed() < 1000);
}

void TestComThreadJobs::slowLineThroughBufferedAdapter_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("14400") << 14400;
    QTest::newRow("1800") << 1800;
}

void TestComThreadJobs::slowLineThroughBufferedAdapter()
{
    // A USB adapter takes each block at once and sends it at the line rate;
    // the connection test and a write with its verification still work.
    QFETCH(int, rate);
    sim = Simulator::get("ATtiny2313");
    sim->factoryReset();
    sim->setLineRate(rate, Simulator::Adapter::Buffered);
    info = simDeviceInfo(*sim);
    com.reset(new TestableComThread);
    com->setDevice(info);
    QVERIFY(com->openPort({QStringLiteral("SIM:ATtiny2313"), rate, SynchMode::Async, 0, 0}));
    int version = 0;
    QVERIFY2(com->readBridgeVersion(&version), qPrintable(com->lastErrorText()));
    QCOMPARE(version, 3);
    QVERIFY2(com->resetTarget(false), qPrintable(com->lastErrorText()));
    QString signature;
    QVERIFY(com->readSignature(&signature));
    QCOMPARE(signature, QStringLiteral("1E910A"));

    const QByteArray image = randomImage(40, 5);
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(image, QByteArray()));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    receiver.reports.clear();
    QVERIFY(com->startReadFlash(pagesToWrite(image, info.flashPageSize)));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QCOMPARE(receiver.reports.last().data.left(image.size()), image);
}

void TestComThreadJobs::strayBytesInBlockRead_data()
{
    QTest::addColumn<bool>("flash");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("two bytes between two blocks") << true << 256 << 1 << true;
    QTest::newRow("two bytes inside a block") << true << 100 << 1 << true;
    QTest::newRow("two bytes after a reply frame") << true << 0 << 1 << true;
    QTest::newRow("eeprom, between two blocks") << false << 128 << 1 << true;
    QTest::newRow("every block, for good") << true << 256 << 1000 << false;
}

void TestComThreadJobs::strayBytesInBlockRead()
{
    // Bytes nobody asked for shift every later byte of a raw block read; the
    // job notices by the reply frames, asks again and delivers the memory as
    // it is, or fails saying so.
    QFETCH(bool, flash);
    QFETCH(int, after);
    QFETCH(int, times);
    QFETCH(bool, succeeds);
    open("ATmega328P", SynchMode::Async);
    const QByteArray content = randomImage(flash ? sim->flashSize() : sim->eepromSize(), 21);
    if (flash)
        sim->setFlash(std::vector<uint8_t>(content.begin(), content.end()));
    else
        sim->setEeprom(std::vector<uint8_t>(content.begin(), content.end()));
    sim->strayInBlockReads(2, times, after, {0x12, 0x34});
    EventRecorder receiver(com.get());
    QVERIFY(flash ? com->startReadFlash() : com->startReadEeprom());
    QVERIFY(receiver.waitFinished());
    const EventRecorder::Report last = receiver.reports.last();
    if (succeeds) {
        QCOMPARE(last.result, 0);
        QCOMPARE(last.data, content);
    } else {
        QCOMPARE(last.result, -1);
        QVERIFY2(last.message.startsWith(text("tr_err_blockread").arg(QStringLiteral("0300"))),
                 qPrintable(last.message));
    }
}

void TestComThreadJobs::readStartsFromCleanQueue()
{
    // What an earlier exchange left on the line is not taken as block data.
    open("ATtiny2313", SynchMode::Async);
    const QByteArray content = randomImage(sim->flashSize(), 31);
    sim->setFlash(std::vector<uint8_t>(content.begin(), content.end()));
    sim->injectLineBytes({0xFF, 0x0E});
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash());
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QCOMPARE(receiver.reports.last().data, content);
}

void TestComThreadJobs::spiReadFailsWhenPortBusy()
{
    // A byte whose exchange could not take the port is no reading.
    open("ATtiny2313", SynchMode::Spi);
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash());
    com->mutex.lock();
    QThread::msleep(ComThread::lockTimeoutMs + 500);
    com->mutex.unlock();
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, -1);
    QCOMPARE(receiver.reports.last().message, text("tr_err_portbusy"));
}

void TestComThreadJobs::readFirstBytes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<QStringList>("progress");
    QTest::newRow("async, 366 bytes in two blocks")
        << int(SynchMode::Async) << 366 << 2 << QStringList{"P 0/366", "P 256/366", "P 366/366", "P 366/366"};
    QTest::newRow("spi, 366 bytes one by one")
        << int(SynchMode::Spi) << 366 << 366
        << QStringList{"P 0/366", "P 0/366", "P 128/366", "P 256/366", "P 366/366"};
    QTest::newRow("async, nothing") << int(SynchMode::Async) << 0 << 0 << QStringList{"P 0/0", "P 0/0"};
}

void TestComThreadJobs::readFirstBytes()
{
    QFETCH(int, mode);
    QFETCH(int, length);
    QFETCH(int, exchanges);
    QFETCH(QStringList, progress);
    open("ATmega328P", mode);
    const QByteArray content = randomImage(sim->flashSize(), 41);
    sim->setFlash(std::vector<uint8_t>(content.begin(), content.end()));
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash(length));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().data, content.left(length));
    QStringList seen = receiver.sequence();
    seen.removeLast();
    QCOMPARE(seen, progress);
    if (mode == SynchMode::Async)
        QCOMPARE(commandFrames(*sim).size(), 1 + exchanges); // the block size first
    else
        QCOMPARE(int(sim->spiInstructions().size()), exchanges);
}

void TestComThreadJobs::readStretchesAsksOnlyTheirBlocks()
{
    open("ATmega328P", SynchMode::Async);
    const QByteArray content = randomImage(sim->flashSize(), 51);
    sim->setFlash(std::vector<uint8_t>(content.begin(), content.end()));
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash(MemoryStretches{{31744, 1024}, {0, 300}}));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(commandFrames(*sim),
             (QList<QByteArray>{bytes({0xFF, 0xCE, 0x01, 0x00}), bytes({0xFF, 0xC1, 0x00, 0x00}),
                                bytes({0xFF, 0xC1, 0x00, 0x80}), bytes({0xFF, 0xC1, 0x3E, 0x00}),
                                bytes({0xFF, 0xC1, 0x3E, 0x80}), bytes({0xFF, 0xC1, 0x3F, 0x00}),
                                bytes({0xFF, 0xC1, 0x3F, 0x80})}));
    const QByteArray data = receiver.reports.last().data;
    QCOMPARE(data.size(), 32768);
    QCOMPARE(data.left(300), content.left(300));
    QCOMPARE(data.right(1024), content.right(1024));
    QCOMPARE(data.mid(1024, 1024), QByteArray(1024, char(0xFF))); // not read
}

void TestComThreadJobs::blankFlashPagesAreNotSent_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("async") << int(SynchMode::Async);
    QTest::newRow("spi") << int(SynchMode::Spi);
}

void TestComThreadJobs::blankFlashPagesAreNotSent()
{
    // Pages 1 and 2 of four hold nothing but 0xFF: Chip Erase has made them
    // so already. EEPROM pages of 0xFF are still written (EESAVE may keep
    // the old EEPROM through the erase).
    QFETCH(int, mode);
    open("ATmega88", mode);
    sim->setFlash(std::vector<uint8_t>(256, 0x00));
    QByteArray image = plainImage(256);
    image.replace(64, 128, QByteArray(128, char(0xFF)));
    const QByteArray eeprom = mode == SynchMode::Async ? QByteArray(8, char(0xFF)) : QByteArray();
    sim->setEeprom(std::vector<uint8_t>(8, 0x00));
    EventRecorder receiver(com.get());
    QVERIFY(com->startWrite(image, eeprom));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QCOMPARE(toBytes(sim->flash()).left(256), image);
    if (mode == SynchMode::Async) {
        QCOMPARE(commandStarts(commandFrames(*sim)),
                 (QList<QByteArray>{
                     bytes({0xAC, 0x80, 0, 0}), bytes({0xFF, 0xCE, 0x00, 0x40}), bytes({0xFF, 0xC0, 0, 0}),
                     bytes({0x4C, 0, 0, 0}), bytes({0xFF, 0xC0, 0, 0}), bytes({0x4C, 0, 96, 0}),
                     bytes({0xFF, 0xCE, 0x00, 0x04}), bytes({0xFF, 0xC2, 0, 0}), bytes({0xFF, 0xC2, 0, 0})}));
        QCOMPARE(toBytes(sim->eeprom()).left(8), QByteArray(8, char(0xFF)));
        QCOMPARE(receiver.sequence().mid(1, 4),
                 (QStringList{"P 0/256", "P 64/256", "P 256/256", "P 256/256"}));
    } else {
        QList<int> commits;
        for (const auto &i : sim->spiInstructions())
            if (i[0] == 0x4C)
                commits << (i[1] << 8 | i[2]);
        QCOMPARE(commits, (QList<int>{0, 96}));
        QCOMPARE(receiver.sequence(),
                 (QStringList{"P 0/256", "P 0/256", "P 192/256", "P 256/256", "1 end 0"}));
    }
}

// A whole 256 KiB chip: its upper half only through the extended address
// byte, sent before the first page or read and again at the 64 K-word
// boundary; without it the chip wraps to its first half. A chip of 128 KiB
// has no such instruction and is never sent it.
void TestComThreadJobs::flashPast128KiB_data()
{
    QTest::addColumn<QByteArray>("chip");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("bridge") << QByteArray("ATmega2560") << int(SynchMode::Async) << "4D00 4Cx512 4D01 4Cx512"
                            << "4D00 C1x512 4D01 C1x512";
    QTest::newRow("spi") << QByteArray("ATmega2560") << int(SynchMode::Spi) << "4D00 4Cx512 4D01 4Cx512"
                         << "4D00 Rx131072 4D01 Rx131072";
    QTest::newRow("bridge, 128 KiB") << QByteArray("ATmega1281") << int(SynchMode::Async) << "4Cx512"
                                     << "C1x512";
}

void TestComThreadJobs::flashPast128KiB()
{
    QFETCH(QByteArray, chip);
    QFETCH(int, mode);
    open(chip.constData(), mode);
    // The simulated chip is never busy.
    info.flashWaitMs = info.eraseWaitMs = 0;
    com->setDevice(info);
    // The chip holds another extended byte from before: the first page
    // must not land in its upper half.
    EventRecorder receiver(com.get());
    QVERIFY(com->startReadFlash(MemoryStretches{{sim->flashSize() - 256, 256}}));
    QVERIFY(receiver.waitFinished());
    sim->clearLog();

    const QByteArray flash = randomImage(sim->flashSize(), 2560);
    receiver.reports.clear();
    QVERIFY(com->startWrite(flash, QByteArray()));
    QVERIFY(receiver.waitFinished());
    QCOMPARE(receiver.reports.last().result, 0);
    QTEST(addressTrace(sentInstructions(*sim, mode)), "written");
    QVERIFY2(toBytes(sim->flash()) == flash, "the chip's flash differs from the image");

    sim->clearLog();
    receiver.reports.clear();
    QVERIFY(com->startReadFlash());
    QVERIFY(receiver.waitFinished());
    QVERIFY(receiver.reports.last().result >= 0);
    QTEST(addressTrace(sentInstructions(*sim, mode)), "read");
    QVERIFY2(receiver.reports.last().data == flash, "the flash read differs from the image");
}

QTEST_GUILESS_MAIN(TestComThreadJobs)
#include "tst_comthreadjobs.moc"
