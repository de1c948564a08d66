// SPDX-License-Identifier: GPL-3.0-or-later
#include "comtestsupport.h"
#include "portlist.h"
#include "resources.h"

#include <QTemporaryFile>
#include <QThread>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
QString text(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

// A silent bridge or chip's words, naming the port asked.
QString onPort(const QString &words)
{
    return text("tr_err_onport").arg(QStringLiteral("SIM:ATmega328P"), words);
}
} // namespace

class TestComThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendCommandSendsOnePaddedBlock();
    void silentBridgeOnAnArduinoSuggestsStk500_data();
    void silentBridgeOnAnArduinoSuggestsStk500();
    void receivedCharacterBeforeReplyIsNotAReply();
    void rawReadTakesCharacterFramesAsData();
    void incompleteReplyFails();
    void lateReplyIsTakenByNextCommandUntilPurge();
    void collectReceivedKeepsZeroBytes();
    void errorTextNamesPortAndRateOnce();
    void errorTextGivesSystemReason();
    void openPortNeedsDevice();
    void openPortTwiceOnlyPurges();
    void bridgeVersion();
    void programEnableReportsReplyBytes();
    void signatureOfEveryChip_data();
    void signatureOfEveryChip();
    void fusesReadWriteAndReadBack_data();
    void fusesReadWriteAndReadBack();
    void failedExchangeIsNoReading_data();
    void failedExchangeIsNoReading();
    void busyPortIsNoReading();
    void resetTargetFrames();
    void pinMasksAndLevels();
    void spiRefusalsSayWhy();
    void readPinsInSpiReadsOnlyModemLines();
    void lockedChipReadsZerosOverSpi();
    void sendTextQueueLimit();

private:
    void openChip(const char *chip, int mode);
    void openChipKeepingState(const char *chip, int mode);

    QTranslator translator;
    Simulator *sim = nullptr;
    DeviceInfo info;
    std::unique_ptr<TestableComThread> com;
};

void TestComThread::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
    QCOMPARE(text("tr_ioerr_receive"), QStringLiteral("COMポート受信エラー"));
}

void TestComThread::openChip(const char *chip, int mode)
{
    if (com)
        com->closePort();
    sim = Simulator::get(chip);
    QVERIFY(sim);
    sim->factoryReset();
    openChipKeepingState(chip, mode);
}

void TestComThread::openChipKeepingState(const char *chip, int mode)
{
    if (com)
        com->closePort();
    sim = Simulator::get(chip);
    info = simDeviceInfo(*sim);
    com.reset(new TestableComThread);
    com->setDevice(info);
    QVERIFY2(com->openPort({QStringLiteral("SIM:") + chip, 115200, mode, 0, 0}),
             qPrintable(com->lastErrorText()));
    sim->clearLog();
}

void TestComThread::init()
{
    openChip("ATmega328P", SynchMode::Async);
}

void TestComThread::cleanup()
{
    if (com)
        com->closePort();
    com.reset();
    if (sim)
        sim->factoryReset();
}

void TestComThread::sendCommandSendsOnePaddedBlock()
{
    unsigned char reply[4] = {};
    QVERIFY(com->bridge().sendCommand(reply, 0xFF, 0x14, 0x00, 0x00));
    QByteArray expected;
    for (int i = 0; i < 7; ++i)
        expected += bytes({0xFF, 0xFF, 0xCC, 0xAA});
    expected += bytes({0xFF, 0x14, 0x00, 0x00});
    const std::vector<uint8_t> written = sim->writtenBytes();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(written.data()), int(written.size())), expected);
    QCOMPARE(reply[0], (unsigned char)0xFF);
    QCOMPARE(reply[1], (unsigned char)0x14);
    QVERIFY(com->bridge().replyData.isEmpty());
}

void TestComThread::receivedCharacterBeforeReplyIsNotAReply()
{
    sim->injectLineBytes({0xFF, 0xF2, 0x41, 0x00});
    unsigned char reply[4] = {};
    QVERIFY(com->bridge().sendCommand(reply, 0xFF, 0x14, 0x00, 0x00));
    QCOMPARE(reply[1], (unsigned char)0x14);
    QCOMPARE(com->bridge().receivedData, QByteArray("A"));
}

void TestComThread::rawReadTakesCharacterFramesAsData()
{
    const QByteArray data = bytes({0xFF, 0xF2, 0x41, 0x00, 0x01, 0x02, 0x03, 0x04});
    sim->injectLineBytes(std::vector<uint8_t>(data.begin(), data.end()));
    QCOMPARE(com->bridge().readReply(8, true), data);
    QVERIFY(com->bridge().receivedData.isEmpty());
}

void TestComThread::incompleteReplyFails()
{
    sim->truncateNextReply(2);
    unsigned char reply[4] = {9, 9, 9, 9};
    QVERIFY(!com->bridge().sendCommand(reply, 0xFF, 0x14, 0x00, 0x00));
    QCOMPARE(reply[0], (unsigned char)9); // untouched
    QVERIFY(com->bridge().replyData.isEmpty());
    QVERIFY(com->protocol()->linkErrorText().startsWith(text("tr_ioerr_receive")));
}

void TestComThread::lateReplyIsTakenByNextCommandUntilPurge()
{
    // A reply already waiting (one that came after its command gave up) is
    // taken by the next command, and each reply after it is one command late.
    sim->injectLineBytes({0xFF, 0x99, 0x00, 0x00});
    unsigned char reply[4] = {};
    QVERIFY(com->bridge().sendCommand(reply, 0xFF, 0x14, 0x00, 0x00));
    QCOMPARE(reply[1], (unsigned char)0x99);
    QVERIFY(com->bridge().sendCommand(reply, 0xFF, 0x0E, 0x00, 0x00));
    QCOMPARE(reply[1], (unsigned char)0x14);
    QVERIFY(com->purge());
    QVERIFY(com->bridge().sendCommand(reply, 0xFF, 0x0E, 0x00, 0x00));
    QCOMPARE(reply[1], (unsigned char)0x0E);
}

void TestComThread::collectReceivedKeepsZeroBytes()
{
    sim->injectLineBytes({0xFF, 0xF2, 0x61, 0x00, 0xFF, 0xF2, 0x00, 0x00, 0xFF, 0xF2, 0x62, 0x00});
    QCOMPARE(com->bridge().collectReceived(), bytes({0x61, 0x00, 0x62}));
    QVERIFY(com->bridge().receivedData.isEmpty());
}

void TestComThread::errorTextNamesPortAndRateOnce()
{
    // A chip the simulator lacks is the reason, in the slot of the system's
    // reasons, with the names that do open.
    QStringList chips;
    for (const std::string &chip : Simulator::chipNames())
        chips << QString::fromStdString(chip);
    QVERIFY(chips.contains(QStringLiteral("ATmega328P")));
    TestableComThread fresh;
    fresh.setDevice(info);
    QVERIFY(!fresh.openPort({QStringLiteral("SIM:NoSuchChip"), 9600, SynchMode::Async, 0, 100}));
    QCOMPARE(fresh.lastErrorText(), text("tr_ioerr_port") + QStringLiteral(" SIM:NoSuchChip 9600bps: ") +
                                        text("tr_err_nosimchip").arg(chips.join(QStringLiteral(", "))));
    QCOMPARE(fresh.protocol()->linkErrorText(), QStringLiteral("Undefined General Error."));

    // A chip that exists but whose line is taken is no such case: the port
    // is in use.
    QVERIFY(!fresh.openPort({QStringLiteral("SIM:ATmega328P"), 9600, SynchMode::Async, 0, 100}));
    QCOMPARE(fresh.lastErrorText(),
             text("tr_ioerr_port") + QStringLiteral(" SIM:ATmega328P 9600bps: ") + text("tr_err_portinuse"));
}

void TestComThread::errorTextGivesSystemReason()
{
    // A missing device and a forbidden one read differently; a forbidden one
    // also names the group the user would have to join.
    TestableComThread fresh;
    fresh.setDevice(info);
#ifdef Q_OS_WIN
    // Windows names the device path with its reason; it grants no port by group.
    QVERIFY(!fresh.openPort({QStringLiteral("COM250"), 115200, SynchMode::Async, 0, 100}));
    const QString named = text("tr_ioerr_port") + QStringLiteral(" \\\\.\\COM250 115200bps: ");
    QVERIFY2(fresh.lastErrorText().startsWith(named) && fresh.lastErrorText().size() > named.size(),
             qPrintable(fresh.lastErrorText()));
#else
    QVERIFY(!fresh.openPort({QStringLiteral("/dev/kiplo-no-such-port"), 115200, SynchMode::Async, 0, 100}));
    QCOMPARE(fresh.lastErrorText(),
             text("tr_ioerr_port") +
                 QStringLiteral(" /dev/kiplo-no-such-port 115200bps: No such file or directory"));

    // The group must let its members in, and the user must be outside it:
    // tests run as root, whose group is not dialout (20).
    QTemporaryFile device;
    QVERIFY(device.open());
    if (::chown(QFile::encodeName(device.fileName()).constData(), uid_t(-1), 20) != 0)
        QSKIP("the device's group cannot be set here");
    QVERIFY(
        device.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    SerialPort::Failure failure;
    failure.code = IoErrPort;
    failure.system = EACCES;
    failure.path = QFile::encodeName(device.fileName()).toStdString();
    failure.rate = 115200;
    const QString group = QFileInfo(device.fileName()).group();
    QCOMPARE(serialErrorText(failure),
             text("tr_ioerr_port") +
                 QStringLiteral(" %1 115200bps: Permission denied\n").arg(device.fileName()) +
                 text("tr_err_accessgroup").arg(group));
    QVERIFY(text("tr_err_accessgroup").contains(QStringLiteral("%1")));
#endif
    QCOMPARE(fresh.protocol()->linkErrorText(), QStringLiteral("Undefined General Error."));
}

void TestComThread::openPortNeedsDevice()
{
    TestableComThread fresh;
    QVERIFY(!fresh.openPort({QStringLiteral("SIM"), 115200, SynchMode::Spi, 0, 100}));
    QCOMPARE(fresh.lastErrorText(), text("tr_err_devnotselected"));
    QCOMPARE(fresh.synchMode, 0);
}

void TestComThread::openPortTwiceOnlyPurges()
{
    QVERIFY(com->openPort({QStringLiteral("SIM:ATmega88"), 1800, SynchMode::Async, 0, 100}));
    QCOMPARE(com->portRate(), 115200);
    QCOMPARE(com->portPath(), QStringLiteral("SIM:ATmega328P"));
}

void TestComThread::silentBridgeOnAnArduinoSuggestsStk500_data()
{
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("known");
    QTest::newRow("Arduino Uno") << 0x2341 << 0x0043 << "Arduino Uno";
    QTest::newRow("any product of Arduino's second vendor id") << 0x2A03 << 0x1234 << "Arduino";
    QTest::newRow("CH340 clone") << 0x1A86 << 0x7523 << "CH340";
    QTest::newRow("FTDI adapter") << 0x0403 << 0x6001 << "FTDI FT232R";
    QTest::newRow("CP210x adapter") << 0x10C4 << 0xEA60 << "CP210x";
    QTest::newRow("PL2303 adapter") << 0x067B << 0x2303 << "PL2303";
    QTest::newRow("other USB device: no suggestion") << 0x1234 << 0x5678 << QString();
    QTest::newRow("not USB: no suggestion") << 0 << 0 << QString();
}

void TestComThread::silentBridgeOnAnArduinoSuggestsStk500()
{
    // The system lists the open port with this identity.
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, known);
    PortList::setEnumerator([vid, pid] {
        PortInfo port;
        port.name = port.path = QStringLiteral("SIM:ATmega328P");
        port.vid = quint16(vid);
        port.pid = quint16(pid);
        return QVector<PortInfo>{port};
    });
    sim->setMute(true);
    int version = -1;
    QVERIFY(!com->readBridgeVersion(&version));
    PortList::setEnumerator(nullptr);
    const QStringList lines = com->lastErrorText().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), onPort(text("tr_err_br_responce")));
    if (known.isEmpty()) {
        QCOMPARE(lines.size(), 1);
        return;
    }
    QCOMPARE(lines.size(), 2);
    const QString ids =
        QStringLiteral("%1:%2").arg(vid, 4, 16, QLatin1Char('0')).arg(pid, 4, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(lines[1],
             text("tr_err_trystk500").arg(QStringLiteral("SIM:ATmega328P \u2014 %1 (%2)").arg(known, ids)));
}

void TestComThread::bridgeVersion()
{
    int version = -1;
    QVERIFY(com->readBridgeVersion(&version));
    QCOMPARE(version, 3);
    const QList<QByteArray> frames = commandFrames(*sim);
    QCOMPARE(frames, (QList<QByteArray>{bytes({0xFF, 0x06, 0, 0}), bytes({0xFF, 0x14, 0, 0})}));

    sim->garbleReplies(2);
    QVERIFY(!com->readBridgeVersion(&version));
    QCOMPARE(com->lastErrorText(), onPort(text("tr_err_br_responce")));
}

void TestComThread::programEnableReportsReplyBytes()
{
    QVERIFY(com->programEnable());
    // A running target is not in reset and shifts out nothing.
    QVERIFY(com->bridge().sendCommand(nullptr, 0xFF, 0x06, 0x03, 0x00));
    QVERIFY(!com->programEnable());
    QCOMPARE(com->lastErrorText(), onPort(text("tr_err_setprg_enabled") + QStringLiteral(" 00 00 00 00")));
}

void TestComThread::signatureOfEveryChip_data()
{
    QTest::addColumn<QByteArray>("chip");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("signature");
    const struct {
        const char *chip;
        const char *signature;
    } chips[] = {{"ATtiny2313", "1E910A"},
                 {"ATmega88", "1E930A"},
                 {"ATmega88PA", "1E930F"},
                 {"ATmega328P", "1E950F"},
                 {"ATmega168", "1E9406"}};
    for (const auto &c : chips) {
        QTest::addRow("%s async", c.chip) << QByteArray(c.chip) << int(SynchMode::Async) << c.signature;
        QTest::addRow("%s spi", c.chip) << QByteArray(c.chip) << int(SynchMode::Spi) << c.signature;
    }
}

void TestComThread::signatureOfEveryChip()
{
    QFETCH(QByteArray, chip);
    QFETCH(int, mode);
    QFETCH(QString, signature);
    openChip(chip.constData(), mode);
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
    QString read = QStringLiteral("sig:");
    QVERIFY(com->readSignature(&read));
    QCOMPARE(read, QStringLiteral("sig:") + signature);
}

void TestComThread::fusesReadWriteAndReadBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("async") << int(SynchMode::Async);
    QTest::newRow("spi") << int(SynchMode::Spi);
}

void TestComThread::fusesReadWriteAndReadBack()
{
    QFETCH(int, mode);
    openChip("ATmega88", mode);
    QVERIFY(com->programEnable());
    unsigned char fuses[3] = {};
    QVERIFY(com->readFuses(fuses));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(fuses), 3), bytes({0x62, 0xDF, 0xF9}));

    const unsigned char wanted[3] = {0xE2, 0xDE, 0xFA};
    QVERIFY(com->writeFuses(wanted));
    QVERIFY(com->readFuses(fuses));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(fuses), 3), bytes({0xE2, 0xDE, 0xFA}));
    const std::array<uint8_t, 3> held = sim->fuses();
    QCOMPARE(held[0], uint8_t(0xE2));
}

void TestComThread::failedExchangeIsNoReading_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("key");
    QTest::newRow("mute bridge") << 0 << "tr_ioerr_receive";
    QTest::newRow("adapter pulled") << 1 << "tr_ioerr_send";
}

void TestComThread::failedExchangeIsNoReading()
{
    QFETCH(int, fault);
    QFETCH(QString, key);
    QVERIFY(com->programEnable());
    if (fault == 0)
        sim->setMute(true);
    else
        sim->vanishNow();
    const QString expected = text(key.toLatin1().constData()) + QStringLiteral(" SIM:ATmega328P 115200bps");

    unsigned char fuses[3] = {1, 2, 3};
    QVERIFY(!com->readFuses(fuses));
    QCOMPARE(com->lastErrorText(), expected);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(fuses), 3), bytes({1, 2, 3}));

    const unsigned char wanted[3] = {0x62, 0xDF, 0xF9};
    QVERIFY(!com->writeFuses(wanted));
    QCOMPARE(com->lastErrorText(), expected);

    QString signature;
    QVERIFY(!com->readSignature(&signature));
    QCOMPARE(com->lastErrorText(), expected);
    QVERIFY(signature.isEmpty());
    sim->setMute(false);
    sim->reconnect();
}

void TestComThread::busyPortIsNoReading()
{
    // Another thread holds the port past the 3000 ms limit.
    QSemaphore locked;
    QSemaphore release;
    std::unique_ptr<QThread> holder(QThread::create([&] {
        com->mutex.lock();
        locked.release();
        release.acquire();
        com->mutex.unlock();
    }));
    holder->start();
    locked.acquire();
    unsigned char fuses[3] = {};
    QVERIFY(!com->readFuses(fuses));
    QCOMPARE(com->lastErrorText(), text("tr_err_portbusy"));
    release.release();
    holder->wait();
}

void TestComThread::resetTargetFrames()
{
    QVERIFY(com->resetTarget(true));
    QCOMPARE(commandFrames(*sim), (QList<QByteArray>{bytes({0xFF, 0x06, 2, 0}), bytes({0xFF, 0x06, 3, 0})}));
    QVERIFY(sim->targetRunning());

    sim->clearLog();
    QVERIFY(com->resetTarget(false));
    QCOMPARE(commandFrames(*sim), (QList<QByteArray>{bytes({0xFF, 0x06, 3, 0}), bytes({0xFF, 0x06, 2, 0}),
                                                     bytes({0xAC, 0x53, 0, 0})}));
    QVERIFY(!sim->targetRunning());
}

void TestComThread::pinMasksAndLevels()
{
    const int functions[4] = {PinFunction::Input, PinFunction::Momentary, PinFunction::Alternate,
                              PinFunction::Disabled};
    QVERIFY(com->setPinDirections(functions));
    const int states[4] = {PinState::PullUp, PinState::Low, PinState::High, PinState::HiZ};
    QVERIFY(com->setPinLevels(states));
    QCOMPARE(commandFrames(*sim),
             (QList<QByteArray>{bytes({0xFF, 0x0C, 0x06, 0}), bytes({0xFF, 0x0A, 0x05, 0})}));
    QCOMPARE(sim->pinDirections(), uint8_t(0x06));
    QCOMPARE(sim->pinPortBits(), uint8_t(0x05));

    // Pin 0 is an input with pull-up, pin 3 a floating input driven high from outside.
    sim->setPinInput(3, true);
    sim->setDsr(true);
    int levels[6] = {};
    QVERIFY(com->readPins(levels));
    QCOMPARE(QVector<int>(levels, levels + 6), (QVector<int>{2, 1, 2, 2, 2, 1}));
}

void TestComThread::spiRefusalsSayWhy()
{
    openChip("ATmega328P", SynchMode::Spi);
    const int functions[4] = {};
    const int states[4] = {};
    // The table's words for what the method cannot do, and not a bit on
    // the line for it.
    const MethodInfo *spi = MethodTable::find(SynchMode::Spi);
    const QString noTarget = MethodTable::refusal(spi, Capability::TargetControl);
    const QString noPins = MethodTable::refusal(spi, Capability::Pins);
    QVERIFY(!noTarget.startsWith(QLatin1String("tr_")) && !noPins.startsWith(QLatin1String("tr_")));
    sim->clearLog();
    const int modemCalls = sim->modemCallCount();
    QVERIFY(!com->resetTarget(false));
    QCOMPARE(com->lastErrorText(), noTarget);
    com->errorString.clear();
    QVERIFY(!com->setPinDirections(functions));
    QCOMPARE(com->lastErrorText(), noPins);
    com->errorString.clear();
    QVERIFY(!com->setPinLevels(states));
    QCOMPARE(com->lastErrorText(), noPins);
    QCOMPARE(sim->modemCallCount(), modemCalls);
    QVERIFY(sim->spiInstructions().empty());
}

void TestComThread::readPinsInSpiReadsOnlyModemLines()
{
    openChip("ATmega328P", SynchMode::Spi);
    sim->setDsr(true);
    sim->setCts(false);
    int levels[6] = {};
    QVERIFY(com->readPins(levels));
    QCOMPARE(QVector<int>(levels, levels + 6), (QVector<int>{1, 1, 1, 1, 2, 1}));
    QVERIFY(sim->writtenBytes().empty());
}

void TestComThread::lockedChipReadsZerosOverSpi()
{
    QVERIFY(com->programEnable());
    const unsigned char resetDisabled[3] = {0x62, 0x59, 0xFF};
    QVERIFY(com->writeFuses(resetDisabled));
    // Leaving programming mode makes RSTDISBL take effect: the chip is locked
    // out, and the refusal keeps the reply bytes rather than a general text.
    QVERIFY(!com->resetTarget(false));
    QCOMPARE(com->lastErrorText(), onPort(text("tr_err_setprg_enabled") + QStringLiteral(" 00 00 00 00")));

    openChipKeepingState("ATmega328P", SynchMode::Spi);
    QString signature;
    QVERIFY(com->readSignature(&signature)); // the exchanges work; the chip says nothing
    QCOMPARE(signature, QStringLiteral("000000"));
}

void TestComThread::sendTextQueueLimit()
{
    QVERIFY(!com->sendText("x"));
    QCOMPARE(com->lastErrorText(), text("tr_err_targetnotrunning"));

    com->monitorRunning = true; // no job: the queue stays as filled
    QVERIFY(com->sendText(QByteArray(4000, 'a')));
    QVERIFY(!com->sendText(QByteArray(97, 'b')));
    QCOMPARE(com->lastErrorText(), text("tr_err_sendqueuefull"));
    QVERIFY(com->sendText(QByteArray(96, 'c')));
    QCOMPARE(com->sendQueue.size(), 4096);
    com->monitorRunning = false;
}

QTEST_GUILESS_MAIN(TestComThread)
#include "tst_comthread.moc"
