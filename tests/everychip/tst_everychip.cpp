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
    for (const DeviceInfo &device : devices)
        QTest::newRow(qPrintable(device.name)) << device.name;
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

QTEST_GUILESS_MAIN(TestEveryChip)
#include "tst_everychip.moc"
