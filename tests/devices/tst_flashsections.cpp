// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicecatalogue.h"
#include "flashsections.h"
#include "resources.h"

#include <QTranslator>
#include <QtTest>

class TestFlashSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void questions_data();
    void questions();

private:
    DeviceCatalogue catalogue;
    QTranslator translator;
};

void TestFlashSections::initTestCase()
{
    initKiploResources();
    QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
    QVERIFY(installKiploTranslation(&translator, QStringLiteral("en")));
}

// ATtiny1614 (16 KiB, 256-byte blocks; APPEND at index 6, BOOTEND at 7) and
// AVR128DA48 (128 KiB, 512-byte blocks; CODESIZE 6, BOOTSIZE 7): the
// questions are the English texts' keys, their arguments after them.
void TestFlashSections::questions_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("boot");
    QTest::addColumn<int>("app");
    QTest::addColumn<int>("currentBoot"); // -1: the chip's values unknown
    QTest::addColumn<int>("imageEnd");    // 0: no image
    QTest::addColumn<QStringList>("asked");
    const QString boot = QStringLiteral("tr_ask_bootsection");
    const QString data = QStringLiteral("tr_ask_datasection");
    QTest::newRow("factory values") << "ATtiny1614" << 0 << 0 << -1 << 0 << QStringList();
    QTest::newRow("boot section, typical image")
        << "ATtiny1614" << 2 << 0 << -1 << 0 << QStringList{boot + " BOOTEND 2 0x0200 0x4000"};
    QTest::newRow("boot section the chip already has") << "ATtiny1614" << 2 << 0 << 2 << 0 << QStringList();
    QTest::newRow("boot section the image fits in") << "ATtiny1614" << 2 << 0 << -1 << 0x200 << QStringList();
    QTest::newRow("image past the boot section, though the chip has it")
        << "ATtiny1614" << 2 << 0 << 2 << 0x201 << QStringList{boot + " BOOTEND 2 0x0200 0x0201"};
    QTest::newRow("data section inside the image")
        << "ATtiny1614" << 2 << 0x20 << 2 << 0x2100
        << QStringList{boot + " BOOTEND 2 0x0200 0x2100", data + " APPEND 32 0x2000 0x2100"};
    QTest::newRow("data section past the image") << "ATtiny1614" << 1 << 0x20 << -1 << 0x100 << QStringList();
    QTest::newRow("APPEND without BOOTEND: all boot section")
        << "ATtiny1614" << 0 << 0x20 << -1 << 0x2100 << QStringList();
    QTest::newRow("APPEND at BOOTEND: no data section")
        << "ATtiny1614" << 4 << 4 << 4 << 0x400 << QStringList();
    QTest::newRow("Dx blocks of 512 bytes")
        << "AVR128DA48" << 2 << 0 << 0 << 0x801 << QStringList{boot + " BOOTSIZE 2 0x0400 0x0801"};
    QTest::newRow("Dx data section") << "AVR128DA48" << 1 << 0x80 << 1 << 0x10100
                                     << QStringList{boot + " BOOTSIZE 1 0x0200 0x10100",
                                                    data + " CODESIZE 128 0x10000 0x10100"};
    QTest::newRow("ISP chip") << "ATmega328P" << 2 << 2 << -1 << 0 << QStringList();
}

void TestFlashSections::questions()
{
    QFETCH(QString, device);
    QFETCH(int, boot);
    QFETCH(int, app);
    QFETCH(int, currentBoot);
    QFETCH(int, imageEnd);
    QFETCH(QStringList, asked);
    DeviceInfo info;
    QVERIFY(catalogue.findByName(device, &info));
    const int count = info.fuseByteCount();
    QByteArray wanted(count, '\0');
    QByteArray current;
    if (info.programmingInterface == DeviceInfo::Interface::Updi) {
        wanted[count - 1] = char(boot);
        wanted[count - 2] = char(app);
        if (currentBoot >= 0) {
            current = wanted;
            current[count - 1] = char(currentBoot);
        }
    }
    QStringList expected;
    for (const QString &question : asked) {
        const QStringList words = question.split(QLatin1Char(' '));
        expected << QCoreApplication::translate("FlashSections", words.at(0).toLatin1().constData())
                        .arg(words.at(1), words.at(2), words.at(3), words.at(4));
    }
    QCOMPARE(FlashSections::questions(info, wanted, current, imageEnd), expected);
}

QTEST_GUILESS_MAIN(TestFlashSections)
#include "tst_flashsections.moc"
