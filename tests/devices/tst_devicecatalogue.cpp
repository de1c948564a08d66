// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicecatalogue.h"
#include "partid.h"
#include "resources.h"

#include <QBuffer>
#include <QResource>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

const QString warningText = QStringLiteral("クロックが外部設定です。書き込んでもよろしいですか？");
const QString errorText = QStringLiteral("RESETが無効になっています。この設定では書き込めません。");
const QString debugWireText =
    QStringLiteral("DWENが有効です。debugWIREがRESETピンを使うため、"
                   "デバッガで無効にするまでISPで書き込めなくなります。書き込んでもよろしいですか？");
const QString spienText = QStringLiteral("SPIENはISPでは変えられません(0のまま)。この値では書き込めません。");

DeviceCatalogue::FuseBits fuseBits(int low, int high, int ext)
{
    DeviceCatalogue::FuseBits bits{};
    const int bytes[3] = {low, high, ext};
    for (int i = 0; i < 24; ++i)
        bits[i] = (bytes[i / 8] >> (i % 8)) & 1;
    return bits;
}

// A catalogue written for the inheritance and lookup rules, not for any chip.
const char customCatalogue[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<avrdevices>
  <device name="Base">
    <flash pagesize="16" npages="8"/>
    <eeprom pagesize="2" npages="4"/>
    <fuse name="low" bit0="base low0" bit1="base low1"/>
    <error fuse="low" pattern="00000000" message="base rule"/>
  </device>
  <device name="Child" signature="AA0001" base="Base">
    <eeprom npages="9"/>
    <eeprom pagesize="99" npages="99"/>
    <fuse name="low" bit1="child low1"/>
    <fuse name="lock" bit0="ignored"/>
    <fuse name="high" bit7="first" bit6="kept"/>
    <fuse name="high" bit7="second" bit5=""/>
  </device>
  <device name="GrandChild" signature="AA0002" base="Child"/>
  <device name="Orphan" signature="AA0003" base="Nowhere">
    <flash pagesize="x12" npages="12"/>
  </device>
  <device name="Rules" signature="AA0004">
    <warning fuse="low" pattern="0000" message="too short"/>
    <warning fuse="lock" pattern="********" message="unknown fuse"/>
    <note fuse="low" pattern="********" message="not a rule"/>
    <error fuse="ext" pattern="*****1*0" message="ext rule"/>
    <warning fuse="ext" pattern="********" message="catch-all"/>
  </device>
</avrdevices>
)";

} // namespace

class TestDeviceCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compiledInCopy();
    void compiledInDevices_data();
    void compiledInDevices();
    void fuseBitTexts_data();
    void fuseBitTexts();
    void inheritedFuseTexts();
    void unknownSignatureBlanksRecord();
    void inheritance();
    void readDeviceUnknownNameLeavesRecord();
    void sharedNameTakesFirstDevice();
    void loadFailures_data();
    void loadFailures();
    void checkFuses_data();
    void checkFuses();
    void customRules_data();
    void customRules();
    void textsInTheChosenLanguage_data();
    void textsInTheChosenLanguage();
    void shortPartIds_data();
    void shortPartIds();
    void updiDevices_data();
    void updiDevices();

private:
    DeviceCatalogue builtIn;
    DeviceCatalogue custom;
};

void TestDeviceCatalogue::initTestCase()
{
    initKiploResources();
    QVERIFY(builtIn.load(QStringLiteral(":/device.xml")));
    QBuffer buffer;
    buffer.setData(customCatalogue);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(custom.load(&buffer));
}

void TestDeviceCatalogue::compiledInCopy()
{
    QResource resource(QStringLiteral(":/device.xml"));
    QCOMPARE(resource.compressionAlgorithm(), QResource::ZlibCompression);
    QVERIFY(resource.uncompressedData().startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const QStringList expected{"ATtiny2313", "1E910A", "ATmega88",   "1E930A",
                               "ATmega88PA", "1E930F", "ATmega328P", "1E950F"};
    QCOMPARE(builtIn.deviceList().mid(0, expected.size()), expected);
}

void TestDeviceCatalogue::compiledInDevices_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flashSize");
    QTest::addColumn<int>("flashPages");
    QTest::addColumn<int>("eepromSize");
    QTest::addColumn<int>("eepromPages");
    QTest::newRow("ATtiny2313") << "1E910A"
                                << "ATtiny2313" << 32 << 64 << 4 << 32;
    QTest::newRow("ATmega88") << "1E930A"
                              << "ATmega88" << 64 << 128 << 4 << 128;
    QTest::newRow("ATmega88PA inherits") << "1E930F"
                                         << "ATmega88PA" << 64 << 128 << 4 << 128;
    QTest::newRow("ATmega328P") << "1E950F"
                                << "ATmega328P" << 128 << 256 << 4 << 256;
}

void TestDeviceCatalogue::compiledInDevices()
{
    QFETCH(QString, signature);
    QFETCH(QString, name);
    DeviceInfo info;
    QVERIFY(builtIn.findBySignature(signature, &info));
    QCOMPARE(info.name, name);
    QCOMPARE(info.signature, signature);
    QTEST(info.flashPageSize, "flashSize");
    QTEST(info.flashPageCount, "flashPages");
    QTEST(info.eepromPageSize, "eepromSize");
    QTEST(info.eepromPageCount, "eepromPages");
    QVERIFY(info.fuseBitText[31].isEmpty());
}

void TestDeviceCatalogue::fuseBitTexts_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("ATmega88 high bit 2, trailing blank") << "1E930A" << 10 << "BODLEVEL2 ";
    QTest::newRow("ATmega88 high bit 1, trailing blank") << "1E930A" << 9 << "BODLEVEL1 ";
    QTest::newRow("ATmega328P ext bit 0, trailing blank") << "1E950F" << 16 << "BODLEVEL0 ";
    QTest::newRow("ATmega328P low bit 1, inner blanks")
        << "1E950F" << 1 << QStringLiteral("CKSEL1 0010:内部8MHz   0011:内部128KHz");
    QTest::newRow("ATtiny2313 high bit 3, no blank") << "1E910A" << 11 << "BODLEVEL2";
    QTest::newRow("ATtiny2313 low bit 4") << "1E910A" << 4 << QStringLiteral("SUT0 起動時間1");
    QTest::newRow("ATtiny2313 ext bit 1 absent") << "1E910A" << 17 << QString();
    QTest::newRow("ATmega88 ext bit 7 absent") << "1E930A" << 23 << QString();
    QTest::newRow("ATmega88PA high bit 7 from base")
        << "1E930F" << 15 << QStringLiteral("RSTDISBL (RESETピン 1:有効, 0:無効(PC6))");
    QTest::newRow("ATmega88PA ext bit 0 from base")
        << "1E930F" << 16 << QStringLiteral("BOOTRST ※データシート参照");
}

void TestDeviceCatalogue::fuseBitTexts()
{
    QFETCH(QString, signature);
    QFETCH(int, index);
    DeviceInfo info;
    QVERIFY(builtIn.findBySignature(signature, &info));
    QTEST(info.fuseBitText[index], "text");
}

void TestDeviceCatalogue::inheritedFuseTexts()
{
    DeviceInfo pa;
    DeviceInfo base;
    QVERIFY(builtIn.findBySignature(QStringLiteral("1E930F"), &pa));
    QVERIFY(builtIn.findBySignature(QStringLiteral("1E930A"), &base));
    QCOMPARE(pa.fuseBitText, base.fuseBitText);
}

void TestDeviceCatalogue::unknownSignatureBlanksRecord()
{
    DeviceInfo info;
    QVERIFY(builtIn.findBySignature(QStringLiteral("1E930A"), &info));
    QVERIFY(info != DeviceInfo());
    QVERIFY(!builtIn.findBySignature(QStringLiteral("1e930a"), &info));
    QCOMPARE(info, DeviceInfo());
    QVERIFY(builtIn.findBySignature(QStringLiteral("1E930A"), &info));
    QVERIFY(!builtIn.findBySignature(QString(), &info));
    QCOMPARE(info, DeviceInfo());
}

void TestDeviceCatalogue::inheritance()
{
    QCOMPARE(custom.deviceList(),
             QStringList({"Child", "AA0001", "GrandChild", "AA0002", "Orphan", "AA0003", "Rules", "AA0004"}));

    DeviceInfo child;
    QVERIFY(custom.findBySignature(QStringLiteral("AA0001"), &child));
    QCOMPARE(child.name, QStringLiteral("Child"));
    QCOMPARE(child.signature, QStringLiteral("AA0001"));
    QCOMPARE(child.flashPageSize, 16); // no flash element of its own
    QCOMPARE(child.flashPageCount, 8);
    QCOMPARE(child.eepromPageSize, 2); // only the first eeprom element counts
    QCOMPARE(child.eepromPageCount, 9);
    QCOMPARE(child.fuseBitText[0], QStringLiteral("base low0"));
    QCOMPARE(child.fuseBitText[1], QStringLiteral("child low1"));
    QCOMPARE(child.fuseBitText[15], QStringLiteral("second"));
    QCOMPARE(child.fuseBitText[14], QStringLiteral("kept"));
    QCOMPARE(child.fuseBitText[13], QString());
    QCOMPARE(child.fuseBitText[24], QString());

    // One level only: the base's own base is not followed.
    DeviceInfo grandChild;
    QVERIFY(custom.findBySignature(QStringLiteral("AA0002"), &grandChild));
    QCOMPARE(grandChild.name, QStringLiteral("GrandChild"));
    QCOMPARE(grandChild.flashPageSize, 0);
    QCOMPARE(grandChild.eepromPageCount, 9);
    QCOMPARE(grandChild.fuseBitText[1], QStringLiteral("child low1"));
    QCOMPARE(grandChild.fuseBitText[0], QString());

    DeviceInfo orphan;
    QVERIFY(custom.findBySignature(QStringLiteral("AA0003"), &orphan));
    QCOMPARE(orphan.flashPageSize, 0);
    QCOMPARE(orphan.flashPageCount, 12);
}

void TestDeviceCatalogue::readDeviceUnknownNameLeavesRecord()
{
    DeviceInfo info;
    QVERIFY(builtIn.readDevice(QStringLiteral("ATtiny2313"), &info));
    const DeviceInfo before = info;
    QVERIFY(!builtIn.readDevice(QStringLiteral("attiny2313"), &info));
    QCOMPARE(info, before);
}

// The device's own data are looked up again by name, so a device without a
// name, or one sharing its name, gets the first such element's data.
void TestDeviceCatalogue::sharedNameTakesFirstDevice()
{
    QBuffer buffer;
    buffer.setData("<avrdevices>"
                   "<device signature=\"AA0003\"><flash npages=\"3\"/></device>"
                   "<device signature=\"AA0004\"><flash npages=\"4\"/></device>"
                   "<device name=\"Twin\" signature=\"AA0005\"><flash npages=\"5\"/></device>"
                   "<device name=\"Twin\" signature=\"AA0006\"><flash npages=\"6\"/></device>"
                   "</avrdevices>");
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    DeviceCatalogue catalogue;
    QVERIFY(catalogue.load(&buffer));
    DeviceInfo info;
    QVERIFY(catalogue.findBySignature(QStringLiteral("AA0004"), &info));
    QCOMPARE(info.signature, QStringLiteral("AA0003"));
    QCOMPARE(info.flashPageCount, 3);
    QVERIFY(catalogue.findBySignature(QStringLiteral("AA0006"), &info));
    QCOMPARE(info.signature, QStringLiteral("AA0005"));
    QCOMPARE(info.flashPageCount, 5);
}

void TestDeviceCatalogue::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("expectLine");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("not well-formed") << QByteArray("<avrdevices>\n<device name=\"x\">\n</avrdevices>\n")
                                     << true;
    QTest::newRow("binary junk") << QByteArray("\x00\xFF\xFE<", 4) << true;
    QTest::newRow("other root element") << QByteArray("<devices><device name=\"x\"/></devices>") << false;
}

void TestDeviceCatalogue::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expectLine);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("device.xml"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DeviceCatalogue catalogue;
    QString message = QStringLiteral("untouched");
    int line = -7;
    int column = -7;
    QVERIFY(!catalogue.load(path, &message, &line, &column));
    if (content.isEmpty()) {
        QCOMPARE(message, QStringLiteral("file open error:") + path);
        QCOMPARE(line, -1);
        QCOMPARE(column, -1);
    } else if (expectLine) {
        QVERIFY(!message.isEmpty());
        QVERIFY(line >= 1);
        QVERIFY(column >= 1);
    } else {
        QCOMPARE(message, QStringLiteral("tr_err_noavrdevices"));
        QCOMPARE(line, -7);
    }
    QVERIFY(catalogue.deviceList().isEmpty());
    DeviceInfo info;
    QVERIFY(!catalogue.findBySignature(QStringLiteral("1E930A"), &info));
}

void TestDeviceCatalogue::checkFuses_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("ext");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("ATmega88 safe") << "1E930A" << 0x62 << 0xDF << 0xF9 << 1 << untouched;
    QTest::newRow("ATmega88 external clock") << "1E930A" << 0x60 << 0xDF << 0xF9 << 0 << warningText;
    QTest::newRow("ATmega88 reset disabled") << "1E930A" << 0x62 << 0x5F << 0xF9 << -1 << errorText;
    QTest::newRow("ATmega88 both, warning first") << "1E930A" << 0x60 << 0x5F << 0xF9 << 0 << warningText;
    QTest::newRow("ATtiny2313 reset disabled") << "1E910A" << 0x64 << 0xDE << 0xFF << -1 << errorText;
    QTest::newRow("ATtiny2313 high bit 7 clear") << "1E910A" << 0x64 << 0x5F << 0xFF << 0 << debugWireText;
    QTest::newRow("ATmega88PA has the ATmega88's rules")
        << "1E930F" << 0x62 << 0x5F << 0xF9 << -1 << errorText;
    QTest::newRow("ATmega88PA external clock") << "1E930F" << 0x60 << 0xDF << 0xF9 << 0 << warningText;
    QTest::newRow("ATmega88PA debugWIRE") << "1E930F" << 0x62 << 0x9F << 0xF9 << 0 << debugWireText;
    QTest::newRow("ATtiny85 SPIEN unprogrammed") << "1E930B" << 0xE2 << 0xFF << 0xFF << -1 << spienText;
    QTest::newRow("ATtiny13 SPIEN in the low byte") << "1E9007" << 0xEA << 0xFF << 0xFF << -1 << spienText;
    QTest::newRow("ATmega328P reset disabled") << "1E950F" << 0x62 << 0x5F << 0xFF << -1 << errorText;
    QTest::newRow("empty signature") << "" << 0x62 << 0xDF << 0xF9 << -1
                                     << QStringLiteral("に一致するデバイスが見つかりません。");
    QTest::newRow("unknown signature") << "1E9999" << 0x62 << 0xDF << 0xF9 << -1
                                       << QStringLiteral("1E9999に一致するデバイスが見つかりません。");
}

void TestDeviceCatalogue::checkFuses()
{
    QFETCH(QString, signature);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, ext);
    QString message = QStringLiteral("untouched");
    QTEST(builtIn.checkFuses(signature, fuseBits(low, high, ext), &message), "result");
    QTEST(message, "message");
}

void TestDeviceCatalogue::customRules_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("ext");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    // The base's rule is not inherited; short patterns, unknown fuse names and
    // other element names are skipped; the first matching rule decides.
    QTest::newRow("rules of the base not inherited") << "AA0001" << 0x00 << 1 << "untouched";
    QTest::newRow("short pattern and unknown fuse skipped") << "AA0004" << 0x04 << -1 << "ext rule";
    QTest::newRow("catch-all warning") << "AA0004" << 0x05 << 0 << "catch-all";
}

void TestDeviceCatalogue::customRules()
{
    QFETCH(QString, signature);
    QFETCH(int, ext);
    QString message = QStringLiteral("untouched");
    QTEST(custom.checkFuses(signature, fuseBits(0x00, 0x00, ext), &message), "result");
    QTEST(message, "message");
}

void TestDeviceCatalogue::textsInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("bitText");
    QTest::addColumn<QString>("lockText");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("noDevice");

    QTest::newRow("ja") << "ja"
                        << "クロック分周初期値 (1:1/1, 0:1/8)"
                        << "LB1 (0:フラッシュとEEPROMの書き込み禁止)" << warningText
                        << "FFFFFFに一致するデバイスが見つかりません。";
    QTest::newRow("en") << "en"
                        << "Initial clock division (1: 1/1, 0: 1/8)"
                        << "LB1 (0: no writes to flash and EEPROM)"
                        << "The clock is set to external. Write anyway?"
                        << "No device matches FFFFFF.";
}

// The catalogue hands out its texts in the chosen language; a user's own
// texts have no row and stay as written.
void TestDeviceCatalogue::textsInTheChosenLanguage()
{
    QFETCH(QString, language);
    QTranslator translator;
    QVERIFY(installKiploTranslation(&translator, language));
    const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

    DeviceInfo info;
    QVERIFY(builtIn.findBySignature(QStringLiteral("1E950F"), &info));
    QTEST(info.fuseBitText[7], "bitText");
    QCOMPARE(info.fuseBitText[5], QStringLiteral("SUT1"));
    QTEST(info.lockBitText[0], "lockText");
    QFETCH(QString, warning);
    QStringList messages;
    QCOMPARE(builtIn.judgeFuses(QStringLiteral("1E950F"), fuseBits(0x60, 0xD9, 0xFF), &messages), 0);
    QCOMPARE(messages, QStringList{warning});
    QString message;
    QCOMPARE(builtIn.checkFuses(QStringLiteral("1E950F"), fuseBits(0x60, 0xD9, 0xFF), &message), 0);
    QCOMPARE(message, warning);
    QCOMPARE(builtIn.judgeFuses(QStringLiteral("FFFFFF"), fuseBits(0xFF, 0xFF, 0xFF), &messages), -1);
    QTEST(messages.value(0), "noDevice");

    QVERIFY(custom.findBySignature(QStringLiteral("AA0001"), &info));
    QCOMPARE(info.fuseBitText[1], QStringLiteral("child low1"));
    QCOMPARE(custom.judgeFuses(QStringLiteral("AA0004"), fuseBits(0, 0, 0xFF), &messages), 0);
    QCOMPARE(messages, QStringList{QStringLiteral("catch-all")});
}

void TestDeviceCatalogue::shortPartIds_data()
{
    // A name as typed after --device or SIM:, the short id of the chip it
    // names, and that chip ("" for none).
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("id");
    QTest::newRow("m328p") << "m328p"
                           << "ATmega328P"
                           << "m328p";
    QTest::newRow("upper case id") << "M328P"
                                   << "ATmega328P"
                                   << "m328p";
    QTest::newRow("full name in lower case") << "atmega328p"
                                             << "ATmega328P"
                                             << "m328p";
    QTest::newRow("t85") << "t85"
                         << "ATtiny85"
                         << "t85";
    QTest::newRow("m88 is not the m88pa") << "m88"
                                          << "ATmega88"
                                          << "m88";
    QTest::newRow("m88pa") << "m88pa"
                           << "ATmega88PA"
                           << "m88pa";
    QTest::newRow("t43u") << "t43u"
                          << "ATtiny43U"
                          << "t43u";
    QTest::newRow("m1284p") << "m1284p"
                            << "ATmega1284P"
                            << "m1284p";
    QTest::newRow("AT90CAN") << "c128"
                             << "AT90CAN128"
                             << "c128";
    QTest::newRow("AT90PWM") << "pwm2b"
                             << "AT90PWM2B"
                             << "pwm2b";
    QTest::newRow("AT90USB") << "usb1286"
                             << "AT90USB1286"
                             << "usb1286";
    QTest::newRow("no such id") << "x328p" << QString() << QString();
}

void TestDeviceCatalogue::shortPartIds()
{
    QFETCH(QString, typed);
    QFETCH(QString, chip);
    QFETCH(QString, id);
    DeviceInfo info;
    const bool found = builtIn.findByName(typed, &info);
    QCOMPARE(found, !chip.isEmpty());
    if (!found)
        return;
    QCOMPARE(info.name, chip);
    QCOMPARE(PartId::of(chip), id);
}

// A UPDI row fills the UPDI fields, its configuration bytes are its fuse
// bytes; a classic chip keeps the three ISP groups and no UPDI data.
void TestDeviceCatalogue::updiDevices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("updi");
    QTest::addColumn<QString>("places"); // nvm flash eeprom fuse lock sigrow userrow, hexadecimal
    QTest::addColumn<QString>("config"); // name=default ...
    QTest::addColumn<int>("fuseBytes");
    QTest::newRow("ATtiny1614")
        << "attiny1614" << true << "0 8000 1400 1280 128a 1100 1300"
        << "WDTCFG=0 BODCFG=0 OSCCFG=2 TCD0CFG=0 SYSCFG0=f6 SYSCFG1=7 APPEND=0 BOOTEND=0" << 8;
    QTest::newRow("ATmega4809") << "m4809" << true << "0 4000 1400 1280 128a 1100 1300"
                                << "WDTCFG=0 BODCFG=0 OSCCFG=2 SYSCFG0=c0 SYSCFG1=7 APPEND=0 BOOTEND=0" << 7;
    QTest::newRow("AVR128DA48")
        << "AVR128DA48" << true << "2 800000 1400 1050 1040 1100 1080"
        << "WDTCFG=0 BODCFG=0 OSCCFG=0 TCD0CFG=0 SYSCFG0=c0 SYSCFG1=0 CODESIZE=0 BOOTSIZE=0" << 8;
    QTest::newRow("AVR64EA48") << "AVR64EA48" << true << "3 800000 1400 1050 1040 1100 1080"
                               << "WDTCFG=0 BODCFG=0 OSCCFG=0 SYSCFG0=d0 SYSCFG1=0 CODESIZE=0 BOOTSIZE=0"
                               << 7;
    QTest::newRow("ATmega328P") << "ATmega328P" << false << "0 0 0 0 0 0 0"
                                << "" << 3;
}

void TestDeviceCatalogue::updiDevices()
{
    QFETCH(QString, name);
    QFETCH(bool, updi);
    DeviceInfo info;
    QVERIFY(builtIn.findByName(name, &info));
    QCOMPARE(info.programmingInterface, updi ? DeviceInfo::Interface::Updi : DeviceInfo::Interface::Isp);
    QStringList places{QString::number(info.nvmVersion)};
    for (int address :
         {info.flashBase, info.eepromBase, info.fuseBase, info.lockBase, info.sigrowBase, info.userRowBase})
        places << QString::number(address, 16);
    QTEST(places.join(QLatin1Char(' ')), "places");
    QStringList config;
    for (const DeviceInfo::ConfigByte &byte : info.configBytes)
        config << byte.name + QLatin1Char('=') + QString::number(byte.defaultValue, 16);
    QTEST(config.join(QLatin1Char(' ')), "config");
    QTEST(info.fuseByteCount(), "fuseBytes");
    if (updi) {
        QCOMPARE(info.configByteIndex(QStringLiteral("syscfg0")),
                 config.indexOf(QRegularExpression("SYSCFG0=.*")));
        QCOMPARE(info.configByteIndex(QStringLiteral("LOW")), -1);
        QCOMPARE(info.calibrationBytes, 0);
        QVERIFY(!info.hasLockBits);
    }
}

QTEST_GUILESS_MAIN(TestDeviceCatalogue)
#include "tst_devicecatalogue.moc"
