// SPDX-License-Identifier: GPL-3.0-or-later
// Every device of the compiled-in catalogue, written and read back on its
// simulated chip in both methods: the catalogue's geometry, EEPROM
// instructions and signature hold together for each row.
#include "comthread.h"
#include "devicecatalogue.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "simulator.h"

#include <QtTest>

class TestEveryChip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void updiWriteAndReadBack_data();
    void updiWriteAndReadBack();

private:
    DeviceCatalogue catalogue;
};

void TestEveryChip::initTestCase()
{
    initKiploResources();
    QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
}

void TestEveryChip::writeAndReadBack_data()
{
    QTest::addColumn<QString>("name");
    const QVector<DeviceInfo> devices = catalogue.devices();
    QVERIFY(devices.size() > 90);
    for (const DeviceInfo &device : devices) {
        if (device.programmingInterface == DeviceInfo::Interface::Isp)
            QTest::newRow(qPrintable(device.name)) << device.name;
    }
}

void TestEveryChip::writeAndReadBack()
{
    QFETCH(QString, name);
    DeviceInfo device;
    QVERIFY(catalogue.findByName(name, &device));
    Simulator *sim = Simulator::get(name.toStdString());
    QVERIFY(sim);
    sim->factoryReset();
    // The simulated chip is never busy: the waits a real chip needs go.
    device.flashWaitMs = device.eepromWaitMs = device.eraseWaitMs = 0;

    ComThread com;
    com.setDevice(device);
    // Through the bridge, then over the modem lines of the same port.
    for (const int mode : {int(SynchMode::Async), int(SynchMode::Spi)}) {
        QVERIFY2(com.openPort({QStringLiteral("SIM:") + name, 115200, mode, 0, 0}),
                 qPrintable(com.lastErrorText()));
        QVERIFY(mode == SynchMode::Spi ? com.programEnable() : com.resetTarget(false));
        QString signature;
        QVERIFY(com.readSignature(&signature));
        QCOMPARE(signature, device.signature);

        const quint32 seed = qHash(name) + quint32(mode);
        const QByteArray flash = randomImage(device.flashSize(), seed);
        const QByteArray eeprom = randomImage(device.eepromSize(), seed + 1);
        EventRecorder recorder(&com);
        QVERIFY(com.startWrite(flash, eeprom));
        QVERIFY(recorder.waitFinished());
        QCOMPARE(recorder.reports.last().result, 0);
        for (const bool isFlash : {true, false}) {
            recorder.reports.clear();
            QVERIFY(isFlash ? com.startReadFlash() : com.startReadEeprom());
            QVERIFY(recorder.waitFinished());
            QVERIFY(recorder.reports.last().result >= 0);
            QVERIFY2(recorder.reports.last().data == (isFlash ? flash : eeprom),
                     mode == SynchMode::Spi ? "spi" : "bridge");
        }
    }
    com.closePort();
}

void TestEveryChip::updiWriteAndReadBack_data()
{
    QTest::addColumn<QString>("name");
    for (const DeviceInfo &device : catalogue.devices()) {
        if (device.programmingInterface == DeviceInfo::Interface::Updi)
            QTest::newRow(qPrintable(device.name)) << device.name;
    }
}

void TestEveryChip::updiWriteAndReadBack()
{
    // The row's bases and pages against the chip's own SIB and NVM
    // controller: the first and last flash pages, the ends of the EEPROM.
    QFETCH(QString, name);
    DeviceInfo device;
    QVERIFY(catalogue.findByName(name, &device));
    Simulator *sim = Simulator::get(name.toStdString());
    QVERIFY(sim);
    sim->factoryReset();
    device.flashWaitMs = device.eepromWaitMs = device.eraseWaitMs = 0;
    ComThread com;
    com.setDevice(device);
    QVERIFY2(com.openPort({QStringLiteral("SIM:") + name, 115200, SynchMode::Updi, 0, 0}),
             qPrintable(com.lastErrorText()));
    QVERIFY2(com.programEnable(), qPrintable(com.lastErrorText()));
    QString signature;
    QVERIFY(com.readSignature(&signature));
    QCOMPARE(signature, device.signature);

    MemoryImage flash;
    flash.bytes = QByteArray(device.flashSize(), char(0xFF));
    const int last = device.flashSize() - device.flashPageSize;
    flash.bytes.replace(0, device.flashPageSize, randomImage(device.flashPageSize, qHash(name)));
    flash.bytes.replace(last, device.flashPageSize, randomImage(device.flashPageSize, qHash(name) + 1));
    flash.named = {{0, device.flashPageSize}, {last, device.flashPageSize}};
    MemoryImage eeprom;
    eeprom.bytes = QByteArray(device.eepromSize(), char(0xFF));
    eeprom.bytes[0] = 0x12;
    eeprom.bytes[device.eepromSize() - 1] = 0x34;
    eeprom.named = {{0, 1}, {device.eepromSize() - 1, 1}};
    EventRecorder recorder(&com);
    QVERIFY(com.startWrite(flash, eeprom));
    QVERIFY(recorder.waitFinished());
    QCOMPARE(recorder.reports.last().message, QString());
    for (const bool isFlash : {true, false}) {
        recorder.reports.clear();
        QVERIFY(isFlash ? com.startReadFlash() : com.startReadEeprom());
        QVERIFY(recorder.waitFinished());
        QVERIFY(recorder.reports.last().data == (isFlash ? flash.bytes : eeprom.bytes));
    }
    com.leaveProgramming();
    QVERIFY(sim->targetRunning());
    com.closePort();
}

QTEST_GUILESS_MAIN(TestEveryChip)
#include "tst_everychip.moc"
