// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicecatalogue.h"
#include "fuseassignment.h"
#include "resources.h"

#include <QtTest>

class TestFuseAssignment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void byteIndex_data();
    void byteIndex();

private:
    DeviceCatalogue catalogue;
};

void TestFuseAssignment::initTestCase()
{
    initKiploResources();
    QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
}

void TestFuseAssignment::parse_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::newRow("0x and upper case") << "SYSCFG0=0xF6" << true << "SYSCFG0" << 0xF6;
    QTest::newRow("bare digits, lower case") << "low=e2" << true << "low" << 0xE2;
    QTest::newRow("0X, one digit") << "BOOTEND=0X2" << true << "BOOTEND" << 0x02;
    QTest::newRow("underscore in the name") << "MY_BYTE=00" << true << "MY_BYTE" << 0;
    QTest::newRow("no name") << "=0x12" << false << "" << 0;
    QTest::newRow("no value") << "LOW=" << false << "" << 0;
    QTest::newRow("no equals sign") << "LOW" << false << "" << 0;
    QTest::newRow("three digits") << "LOW=0x123" << false << "" << 0;
    QTest::newRow("not hexadecimal") << "LOW=0xG1" << false << "" << 0;
    QTest::newRow("two equals signs") << "LOW=1=2" << false << "" << 0;
    QTest::newRow("blank in the name") << "LO W=12" << false << "" << 0;
    QTest::newRow("negative") << "LOW=-1" << false << "" << 0;
}

void TestFuseAssignment::parse()
{
    QFETCH(QString, word);
    FuseAssignment assignment;
    assignment.name = QStringLiteral("untouched");
    QTEST(FuseAssignment::parse(word, &assignment), "parsed");
    QFETCH(bool, parsed);
    if (parsed) {
        QTEST(assignment.name, "name");
        QTEST(int(assignment.value), "value");
    } else {
        QCOMPARE(assignment.name, QStringLiteral("untouched"));
    }
}

// A name finds the byte's index among the chip's fuse bytes, any case: the
// group on ISP chips (only the groups the chip has), the configuration byte
// on UPDI chips; the names listed are the chip's, in its order.
void TestFuseAssignment::byteIndex_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("names");
    const QString mega = QStringLiteral("LOW HIGH EXT");
    const QString tiny = QStringLiteral("WDTCFG BODCFG OSCCFG TCD0CFG SYSCFG0 SYSCFG1 APPEND BOOTEND");
    QTest::newRow("ATmega328P LOW") << "ATmega328P"
                                    << "LOW" << 0 << mega;
    QTest::newRow("ATmega328P ext") << "ATmega328P"
                                    << "ext" << 2 << mega;
    QTest::newRow("ATmega328P SYSCFG0") << "ATmega328P"
                                        << "SYSCFG0" << -1 << mega;
    QTest::newRow("ATtiny13 has no EXT") << "ATtiny13"
                                         << "EXT" << -1 << "LOW HIGH";
    QTest::newRow("ATtiny1614 syscfg0") << "ATtiny1614"
                                        << "syscfg0" << 4 << tiny;
    QTest::newRow("ATtiny1614 BOOTEND") << "ATtiny1614"
                                        << "BOOTEND" << 7 << tiny;
    QTest::newRow("ATtiny1614 LOW") << "ATtiny1614"
                                    << "LOW" << -1 << tiny;
    QTest::newRow("AVR128DA48 BootSize")
        << "AVR128DA48"
        << "BootSize" << 7 << "WDTCFG BODCFG OSCCFG TCD0CFG SYSCFG0 SYSCFG1 CODESIZE BOOTSIZE";
    QTest::newRow("AVR128DA48 BOOTEND")
        << "AVR128DA48"
        << "BOOTEND" << -1 << "WDTCFG BODCFG OSCCFG TCD0CFG SYSCFG0 SYSCFG1 CODESIZE BOOTSIZE";
}

void TestFuseAssignment::byteIndex()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    DeviceInfo info;
    QVERIFY(catalogue.findByName(device, &info));
    QTEST(FuseAssignment::byteIndex(info, name), "index");
    QTEST(FuseAssignment::byteNames(info).join(QLatin1Char(' ')), "names");
}

QTEST_GUILESS_MAIN(TestFuseAssignment)
#include "tst_fuseassignment.moc"
