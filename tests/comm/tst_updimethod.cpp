// SPDX-License-Identifier: GPL-3.0-or-later
// The updi method against the simulated chips of each NVM controller
// version: pages written, verified and read back, configuration bytes, the
// lock and the erase that lifts it, the UPDI clock raised for fast rates, and
// the wire's faults named with the port.
#include "comtestsupport.h"
#include "devicecatalogue.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "updimethod.h"

#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

QString text(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

} // namespace

class TestUpdiMethod : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writeVerifyRead_data();
    void writeVerifyRead();
    void configBytes_data();
    void configBytes();
    void lockedChipOnlyErases_data();
    void lockedChipOnlyErases();
    void rates_data();
    void rates();
    void wireFaults_data();
    void wireFaults();

private:
    bool open(const QString &chip, int baud = 115200);
    bool write(const QByteArray &flash, const QByteArray &eeprom, QString *message);
    bool read(bool flash, int length, QByteArray *data);

    QTranslator translator;
    DeviceCatalogue catalogue;
    DeviceInfo device;
    Simulator *sim = nullptr;
    std::unique_ptr<TestableComThread> com;
};

void TestUpdiMethod::initTestCase()
{
    initKiploResources();
    QVERIFY(installKiploTranslation(&translator));
    QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
}

void TestUpdiMethod::cleanup()
{
    com.reset();
    if (sim) {
        sim->reconnect();
        sim->factoryReset();
    }
}

bool TestUpdiMethod::open(const QString &chip, int baud)
{
    sim = Simulator::get(chip.toStdString());
    if (!sim || !catalogue.findByName(chip, &device))
        return false;
    sim->factoryReset();
    com.reset(new TestableComThread);
    com->setDevice(device);
    return com->openPort({QStringLiteral("SIM:") + chip, baud, SynchMode::Updi, 0, 0});
}

bool TestUpdiMethod::write(const QByteArray &flash, const QByteArray &eeprom, QString *message)
{
    return runWrite(com.get(), MemoryImage::whole(flash), MemoryImage::whole(eeprom), message);
}

bool TestUpdiMethod::read(bool flash, int length, QByteArray *data)
{
    EventRecorder receiver(com.get());
    if (!(flash ? com->startReadFlash(length) : com->startReadEeprom(length)) || !receiver.waitFinished())
        return false;
    *data = receiver.reports.last().data;
    return receiver.reports.last().result >= 0;
}

void TestUpdiMethod::writeVerifyRead_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("timed"); // the line carries each byte in its time
    // Each NVM controller version, at the usual rate and at one the chip's
    // default UPDI clock cannot follow.
    QTest::newRow("tinyAVR 1, version 0") << "ATtiny1614" << 115200 << false;
    QTest::newRow("tinyAVR 2, version 0, 230400") << "ATtiny3227" << 230400 << false;
    QTest::newRow("megaAVR 0, version 0") << "ATmega4809" << 115200 << false;
    QTest::newRow("AVR DA, version 2, 230400") << "AVR128DA48" << 230400 << false;
    QTest::newRow("AVR DD, version 2") << "AVR64DD32" << 115200 << false;
    QTest::newRow("AVR EA, version 3, 230400") << "AVR64EA48" << 230400 << true;
    // Faster than an AVR Dx writes its flash words: the pages go slower.
    QTest::newRow("AVR DA at 460800, timed") << "AVR128DA48" << 460800 << true;
}

void TestUpdiMethod::writeVerifyRead()
{
    QFETCH(QString, chip);
    QFETCH(int, baud);
    QFETCH(bool, timed);
    QVERIFY2(open(chip, baud), qPrintable(com ? com->lastErrorText() : chip));
    sim->setLineRate(timed ? baud : 0, Simulator::Adapter::Buffered);
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
    QString signature;
    QVERIFY2(com->readSignature(&signature), qPrintable(com->lastErrorText()));
    QCOMPARE(signature, device.signature);

    // Three pages and a part, and an odd stretch of EEPROM; the chip's old
    // contents must go with the erase.
    sim->setFlash(std::vector<uint8_t>(size_t(device.flashSize()), 0x00));
    const QByteArray flash = randomImage(3 * device.flashPageSize + 6, 27);
    const QByteArray eeprom = randomImage(19, 28);
    QString message;
    QVERIFY2(write(flash, eeprom, &message), qPrintable(message));
    const QByteArray chipFlash = toBytes(sim->flash());
    QCOMPARE(chipFlash.left(flash.size()), flash);
    QCOMPARE(chipFlash.mid(flash.size()), QByteArray(device.flashSize() - flash.size(), char(0xFF)));
    QCOMPARE(toBytes(sim->eeprom()).left(eeprom.size()), eeprom);

    QByteArray back;
    QVERIFY(read(true, flash.size(), &back));
    QCOMPARE(back, flash);
    QVERIFY(read(false, eeprom.size(), &back));
    QCOMPARE(back, eeprom);

    // Done: the chip runs and the UPDI lets go.
    QVERIFY(!sim->targetRunning());
    com->leaveProgramming();
    QVERIFY(sim->targetRunning());
    // The next operation finds its way in again.
    QVERIFY(read(true, 4, &back));
    QCOMPARE(back, flash.left(4));
}

void TestUpdiMethod::configBytes_data()
{
    QTest::addColumn<QString>("chip");
    QTest::newRow("version 0: WFU") << "ATtiny1614";
    QTest::newRow("version 2: EEPROM erase-write") << "AVR128DA48";
    QTest::newRow("version 3: page buffer") << "AVR64EA48";
}

void TestUpdiMethod::configBytes()
{
    QFETCH(QString, chip);
    QVERIFY(open(chip));
    // Every configuration byte, in the catalogue's order, each at its offset.
    const std::vector<uint8_t> factory = sim->configBytes();
    QByteArray values;
    QVERIFY2(com->readFuses(&values), qPrintable(com->lastErrorText()));
    QCOMPARE(values.size(), device.configBytes.size());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(quint8(values.at(i)), factory[size_t(device.configBytes.at(i).offset)]);

    // Two bytes changed, the rest as read: only those two are written.
    QByteArray wanted = values;
    wanted[0] = char(0x5A);
    wanted[wanted.size() - 1] = char(wanted.at(wanted.size() - 1) ^ 0x01);
    QVERIFY2(com->writeFuses(wanted), qPrintable(com->lastErrorText()));
    std::vector<uint8_t> expected = factory;
    for (int i = 0; i < wanted.size(); ++i)
        expected[size_t(device.configBytes.at(i).offset)] = uint8_t(wanted.at(i));
    QCOMPARE(toBytes(sim->configBytes()), toBytes(expected));
    QByteArray back;
    QVERIFY(com->readFuses(&back));
    QCOMPARE(back, wanted);
}

void TestUpdiMethod::lockedChipOnlyErases_data()
{
    QTest::addColumn<QString>("chip");
    QTest::newRow("LOCKBIT") << "ATtiny1614";
    QTest::newRow("LOCK key, AVR DA") << "AVR128DA48";
    QTest::newRow("LOCK key, AVR EA") << "AVR64EA48";
}

void TestUpdiMethod::lockedChipOnlyErases()
{
    QFETCH(QString, chip);
    QVERIFY(open(chip));
    const QByteArray image = randomImage(device.flashPageSize, 3);
    sim->setFlash(bytesOf(image));
    sim->setUpdiLocked(true);

    // Reported as locked; nothing is read or written.
    QVERIFY(!com->programEnable());
    QCOMPARE(com->lastErrorText(), text("tr_err_updi_locked"));
    QString signature;
    QVERIFY(!com->readSignature(&signature));
    QCOMPARE(com->lastErrorText(), text("tr_err_updi_locked"));
    QString message;
    QVERIFY(!write(randomImage(device.flashPageSize, 4), QByteArray(), &message));
    QCOMPARE(toBytes(sim->flash()).left(image.size()), image);
    QVERIFY(sim->updiLocked());

    // The erase key reaches it: erased, unlocked, and programmable again.
    QVERIFY2(com->chipErase(), qPrintable(com->lastErrorText()));
    QVERIFY(!sim->updiLocked());
    QCOMPARE(toBytes(sim->flash()).left(image.size()), QByteArray(image.size(), char(0xFF)));
    QVERIFY2(com->readSignature(&signature), qPrintable(com->lastErrorText()));
    QCOMPARE(signature, device.signature);

    // Locked again through the lock operation, after a reset.
    unsigned char lock = 0;
    QVERIFY(com->readLockBits(&lock));
    QCOMPARE(int(lock), device.nvmVersion == 0 ? 0xC5 : 0x5C);
    QVERIFY(com->writeLockBits(0x00));
    QVERIFY(sim->updiLocked());
    com->leaveProgramming();
    QVERIFY(!com->programEnable());
    QCOMPARE(com->lastErrorText(), text("tr_err_updi_locked"));
}

void TestUpdiMethod::rates_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("highest"); // 0: the rate is reached
    QTest::newRow("tinyAVR at 460800: 16 MHz") << "ATtiny1614" << 460800 << 0;
    QTest::newRow("tinyAVR at 1000000: beyond 16 MHz") << "ATtiny1614" << 1000000 << 900000;
    QTest::newRow("AVR DA at 1000000: 32 MHz") << "AVR128DA48" << 1000000 << 0;
    QTest::newRow("AVR DA at 2000000: beyond 32 MHz") << "AVR128DA48" << 2000000 << 1800000;
}

void TestUpdiMethod::rates()
{
    QFETCH(QString, chip);
    QFETCH(int, baud);
    QFETCH(int, highest);
    QVERIFY(open(chip, baud));
    QString signature;
    const bool ok = com->programEnable() && com->readSignature(&signature);
    if (highest) {
        QVERIFY(!ok);
        QCOMPARE(com->lastErrorText(), text("tr_err_updi_rate").arg(baud).arg(highest));
        return;
    }
    QVERIFY2(ok, qPrintable(com->lastErrorText()));
    QCOMPARE(signature, device.signature);
    QCOMPARE(com->protocol()->linkRate(), baud);
}

void TestUpdiMethod::wireFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    const QString port = QStringLiteral("SIM:ATtiny1614");
    QTest::newRow("wire off: no echo") << "mute" << text("tr_err_updi_noecho").arg(port);
    QTest::newRow("garbled echo")
        << "garble" << text("tr_err_updi_echo").arg(port, QStringLiteral("55"), QStringLiteral("AA"));
    QTest::newRow("chip silent, echo there") << "absent" << text("tr_err_updi_silent").arg(port);
    QTest::newRow("hangup") << "vanish" << QString();
}

void TestUpdiMethod::wireFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QVERIFY(open(QStringLiteral("ATtiny1614")));
    if (fault == "mute")
        sim->setMute(true);
    else if (fault == "garble")
        sim->garbleReplies(1);
    else if (fault == "absent")
        sim->setChipAbsent(true);
    else
        sim->vanishAfterWrittenBytes(10);
    QVERIFY(!com->programEnable());
    if (error.isEmpty()) {
        // The port's own words, naming it.
        QVERIFY2(com->lastErrorText().contains(QStringLiteral("SIM:ATtiny1614")),
                 qPrintable(com->lastErrorText()));
        return;
    }
    QCOMPARE(com->lastErrorText(), error);
    // Once the fault is gone the next attempt gets through.
    sim->setMute(false);
    sim->setChipAbsent(false);
    QVERIFY2(com->programEnable(), qPrintable(com->lastErrorText()));
}

QTEST_GUILESS_MAIN(TestUpdiMethod)
#include "tst_updimethod.moc"
