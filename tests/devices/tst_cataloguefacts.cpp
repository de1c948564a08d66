// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled-in catalogue is written by a generator from two sources that
// are known to disagree with the data sheets in places; these checks hold it
// against facts copied by hand from the data sheets, and against the rules
// every row must keep.
#include "resources.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString clockMessage = QStringLiteral("クロックが外部設定です。書き込んでもよろしいですか？");
const QString resetMessage = QStringLiteral("RESETが無効になっています。この設定では書き込めません。");
const QString spienMessage =
    QStringLiteral("SPIENはISPでは変えられません(0のまま)。この値では書き込めません。");
const QStringList allBytes{"low", "high", "ext"};

QList<QDomElement> childElements(const QDomElement &parent, const QString &tag = QString())
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        list << e;
    return list;
}

QStringList fuseBytes(const QDomElement &device)
{
    return device.hasAttribute(QStringLiteral("fusebytes"))
               ? device.attribute(QStringLiteral("fusebytes")).split(QLatin1Char(' '))
               : allBytes;
}

// "warning low ****0000" for each rule, in the device's order.
QStringList rules(const QDomElement &device)
{
    QStringList list;
    for (const QDomElement &e : childElements(device)) {
        if (e.tagName() == QLatin1String("warning") || e.tagName() == QLatin1String("error"))
            list << e.tagName() + QLatin1Char(' ') + e.attribute(QStringLiteral("fuse")) + QLatin1Char(' ') +
                        e.attribute(QStringLiteral("pattern"));
    }
    return list;
}

bool isUpdi(const QDomElement &device)
{
    return device.attribute(QStringLiteral("interface")) == QLatin1String("updi");
}

QString bitText(const QDomElement &device, const QString &fuse, int bit)
{
    for (const QDomElement &e : childElements(device, QStringLiteral("fuse"))) {
        if (e.attribute(QStringLiteral("name")) == fuse)
            return e.attribute(QStringLiteral("bit") + QString::number(bit));
    }
    return QString();
}

} // namespace

class TestCatalogueFacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataSheetFacts_data();
    void dataSheetFacts();
    void dataSheetWaits_data();
    void dataSheetWaits();
    void signaturesAndNamesUnique();
    void rowsConsistent();
    void firstFourDevicesUnchanged();
    void familyRulesOnEveryRow();
    void everyTextTranslated();
    void updiFacts_data();
    void updiFacts();
    void updiRowsConsistent();

private:
    QDomElement deviceBySignature(const QString &signature) const;

    QDomDocument document;
    QList<QDomElement> devices;
};

void TestCatalogueFacts::initTestCase()
{
    initKiploResources();
    QFile file(QStringLiteral(":/device.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY2(document.setContent(&file, &error), qPrintable(error));
    devices = childElements(document.documentElement(), QStringLiteral("device"));
    QVERIFY(devices.size() > 60);
}

QDomElement TestCatalogueFacts::deviceBySignature(const QString &signature) const
{
    for (const QDomElement &e : devices) {
        if (e.attribute(QStringLiteral("signature")) == signature)
            return e;
    }
    return QDomElement();
}

void TestCatalogueFacts::dataSheetFacts_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("flashPageSize"); // bytes: the data sheets give words
    QTest::addColumn<int>("flashPages");
    QTest::addColumn<int>("eepromSize");
    QTest::addColumn<QString>("eepromMode");
    QTest::addColumn<QStringList>("bytes");
    QTest::addColumn<QStringList>("rules");
    const QStringList two{"low", "high"};
    // Rows whose sources needed a correction: byte-mode EEPROM despite avrdude
    // (ATmega16A), a signature avr-libc gets wrong (ATmega325P), a chip avr-libc
    // has no signature for (AT90USB82) or no header at all (ATmega328PB), a
    // reset bit avr-libc misspells (AT90USB82) or puts in the extended byte (ATmega169PA).
    // SPIEN sits in the high byte, on the ATtiny13A in the low byte.
    QTest::newRow("ATtiny13A") << "1E9007" << 32 << 32 << 64 << "page" << two
                               << QStringList{"warning low ******00", "error high *******0",
                                              "warning high ****0***", "error low 1*******"};
    QTest::newRow("ATtiny85") << "1E930B" << 64 << 128 << 512 << "page" << allBytes
                              << QStringList{"warning low ****0000", "error high 0*******",
                                             "warning high *0******", "error high **1*****"};
    QTest::newRow("ATtiny88") << "1E9311" << 64 << 128 << 64 << "page" << allBytes
                              << QStringList{"warning low ******00", "error high 0*******",
                                             "warning high *0******", "error high **1*****"};
    QTest::newRow("ATmega8A") << "1E9307" << 64 << 128 << 512 << "byte" << two
                              << QStringList{"warning low ****0000", "error high 0*******",
                                             "error high **1*****"};
    QTest::newRow("ATmega16A") << "1E9403" << 128 << 128 << 512 << "byte" << two
                               << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega169PA") << "1E9405" << 128 << 128 << 512 << "page" << allBytes
                                 << QStringList{"warning low ****0000", "error ext *******0",
                                                "error high **1*****"};
    QTest::newRow("ATmega325P") << "1E950D" << 128 << 256 << 1024 << "page" << allBytes
                                << QStringList{"warning low ****0000", "error ext *******0",
                                               "error high **1*****"};
    QTest::newRow("ATmega328PB") << "1E9516" << 128 << 256 << 1024 << "page" << allBytes
                                 << QStringList{"warning low ****0000", "error high 0*******",
                                                "warning high *0******", "error high **1*****"};
    QTest::newRow("ATmega644PA") << "1E960A" << 256 << 256 << 2048 << "page" << allBytes
                                 << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega1284P") << "1E9705" << 256 << 512 << 4096 << "page" << allBytes
                                 << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega32U4") << "1E9587" << 128 << 256 << 1024 << "page" << allBytes
                                << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("AT90USB82") << "1E9382" << 128 << 64 << 512 << "page" << allBytes
                               << QStringList{"warning low ****0000", "error high *0******",
                                              "warning high 0*******", "error high **1*****"};
    // 256 KiB of flash in pages of 128 words; no RSTDISBL or DWEN (JTAG and
    // on-chip debug instead); the RF chips have twice the EEPROM.
    QTest::newRow("ATmega2560") << "1E9801" << 256 << 1024 << 4096 << "page" << allBytes
                                << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega2561") << "1E9802" << 256 << 1024 << 4096 << "page" << allBytes
                                << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega256RFR2") << "1EA802" << 256 << 1024 << 8192 << "page" << allBytes
                                   << QStringList{"warning low ****0000", "error high **1*****"};
    QTest::newRow("ATmega2564RFR2") << "1EA803" << 256 << 1024 << 8192 << "page" << allBytes
                                    << QStringList{"warning low ****0000", "error high **1*****"};
}

void TestCatalogueFacts::dataSheetFacts()
{
    QFETCH(QString, signature);
    QFETCH(QString, eepromMode);
    const QDomElement device = deviceBySignature(signature);
    QVERIFY2(!device.isNull(), qPrintable(signature));
    const QString chip = QString::fromLatin1(QTest::currentDataTag());
    const QStringList names = QStringList{device.attribute(QStringLiteral("name"))} +
                              device.attribute(QStringLiteral("aliases")).split(QLatin1Char(' '));
    QVERIFY2(names.contains(chip), qPrintable(names.join(QLatin1Char(' '))));

    const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
    QTEST(flash.attribute(QStringLiteral("pagesize")).toInt(), "flashPageSize");
    QTEST(flash.attribute(QStringLiteral("npages")).toInt(), "flashPages");
    const QDomElement eeprom = device.firstChildElement(QStringLiteral("eeprom"));
    QTEST(eeprom.attribute(QStringLiteral("pagesize")).toInt() *
              eeprom.attribute(QStringLiteral("npages")).toInt(),
          "eepromSize");
    QCOMPARE(eeprom.attribute(QStringLiteral("mode"), QStringLiteral("page")), eepromMode);
    QTEST(fuseBytes(device), "bytes");
    QTEST(rules(device), "rules");
}

// The minimum wait delays of the data sheets, rounded up to whole ms (an
// absent attribute is 5 ms for flash and 9 ms for Chip Erase).
void TestCatalogueFacts::dataSheetWaits_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("flash");
    QTest::addColumn<int>("eeprom");
    QTest::addColumn<int>("erase");
    QTest::newRow("ATmega2560 (4.5, 9, 9 ms)") << "1E9801" << 5 << 9 << 9;
    QTest::newRow("ATmega256RFR2 (4.5, 13, 18.5 ms)") << "1EA802" << 5 << 13 << 19;
}

void TestCatalogueFacts::dataSheetWaits()
{
    QFETCH(QString, signature);
    const QDomElement device = deviceBySignature(signature);
    QVERIFY2(!device.isNull(), qPrintable(signature));
    QTEST(device.firstChildElement(QStringLiteral("flash")).attribute(QStringLiteral("wait"), "5").toInt(),
          "flash");
    QTEST(device.firstChildElement(QStringLiteral("eeprom")).attribute(QStringLiteral("wait")).toInt(),
          "eeprom");
    QTEST(device.firstChildElement(QStringLiteral("erase")).attribute(QStringLiteral("wait"), "9").toInt(),
          "erase");
}

void TestCatalogueFacts::signaturesAndNamesUnique()
{
    const QRegularExpression signatureForm(QStringLiteral("^1E[0-9A-F]{4}$"));
    QSet<QString> signatures;
    QSet<QString> names;
    for (const QDomElement &device : devices) {
        const QString signature = device.attribute(QStringLiteral("signature"));
        QVERIFY2(signatureForm.match(signature).hasMatch(), qPrintable(signature));
        QVERIFY2(!signatures.contains(signature), qPrintable(signature));
        signatures << signature;
        QStringList all{device.attribute(QStringLiteral("name"))};
        if (device.hasAttribute(QStringLiteral("aliases")))
            all += device.attribute(QStringLiteral("aliases")).split(QLatin1Char(' '));
        for (const QString &name : all) {
            QVERIFY2(!name.isEmpty() && !names.contains(name),
                     qPrintable(signature + QLatin1Char(' ') + name));
            names << name;
        }
    }
}

// What a reader relies on for every row: fuse elements and rules only for the
// bytes the chip has, 8-character patterns, 8 bit names, geometry within
// 256 KiB of flash (word addresses of 17 bits), messages the catalogue knows.
void TestCatalogueFacts::rowsConsistent()
{
    const QRegularExpression patternForm(QStringLiteral("^[01*]{8}$"));
    const QRegularExpression hexByte(QStringLiteral("^[0-9A-F]{2}$"));
    const QString base = QStringLiteral("base");
    for (const QDomElement &device : devices) {
        const QString name = device.attribute(QStringLiteral("name"));
        if (device.hasAttribute(base) || isUpdi(device))
            continue;
        const QStringList bytes = fuseBytes(device);
        QVERIFY2(!bytes.isEmpty() && bytes.size() <= 3, qPrintable(name));
        for (const QString &byte : bytes)
            QVERIFY2(allBytes.contains(byte), qPrintable(name + QLatin1Char(' ') + byte));

        const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
        const int flashSize = flash.attribute(QStringLiteral("pagesize")).toInt() *
                              flash.attribute(QStringLiteral("npages")).toInt();
        QVERIFY2(flashSize > 0 && flashSize <= 256 * 1024, qPrintable(name));
        const QDomElement eeprom = device.firstChildElement(QStringLiteral("eeprom"));
        QVERIFY2(eeprom.attribute(QStringLiteral("npages")).toInt() > 0, qPrintable(name));
        QVERIFY2(QStringList({"page", "byte"}).contains(eeprom.attribute(QStringLiteral("mode"), "page")),
                 qPrintable(name));

        QStringList fuses;
        for (const QDomElement &fuse : childElements(device, QStringLiteral("fuse"))) {
            fuses << fuse.attribute(QStringLiteral("name"));
            QVERIFY2(bytes.contains(fuses.last()), qPrintable(name + QLatin1Char(' ') + fuses.last()));
            QVERIFY2(hexByte.match(fuse.attribute(QStringLiteral("default"))).hasMatch(), qPrintable(name));
            QCOMPARE(fuse.attribute(QStringLiteral("names")).split(QLatin1Char(' ')).size(), 8);
        }
        QCOMPARE(fuses, bytes);

        for (const QDomElement &rule : childElements(device)) {
            const QString tag = rule.tagName();
            if (tag != QLatin1String("warning") && tag != QLatin1String("error"))
                continue;
            const QString what = name + QLatin1Char(' ') + tag + QLatin1Char(' ') + rule.attribute("fuse");
            QVERIFY2(bytes.contains(rule.attribute(QStringLiteral("fuse"))), qPrintable(what));
            QVERIFY2(patternForm.match(rule.attribute(QStringLiteral("pattern"))).hasMatch(),
                     qPrintable(what));
            const QString message = rule.attribute(QStringLiteral("message"));
            if (tag == QLatin1String("error"))
                QVERIFY2(message == resetMessage || message == spienMessage, qPrintable(what));
            else
                QVERIFY2(message == clockMessage || message.startsWith(QStringLiteral("DWEN")),
                         qPrintable(what));
        }
    }
}

void TestCatalogueFacts::firstFourDevicesUnchanged()
{
    QVERIFY(devices.size() > 4);
    const QStringList expected{"ATtiny2313 1E910A", "ATmega88 1E930A", "ATmega88PA 1E930F",
                               "ATmega328P 1E950F"};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(devices[i].attribute("name") + QLatin1Char(' ') + devices[i].attribute("signature"),
                 expected[i]);
    }

    const QDomElement &tiny2313 = devices[0];
    const QDomElement &mega88 = devices[1];
    const QDomElement &mega88pa = devices[2];
    const QDomElement &mega328p = devices[3];
    QCOMPARE(mega88pa.attribute(QStringLiteral("base")), QStringLiteral("ATmega88"));
    // The ATmega88's silicon: its texts come from the base, its rules are its own copy.
    QVERIFY(mega88pa.firstChildElement(QStringLiteral("fuse")).isNull());
    QCOMPARE(rules(mega88pa), rules(mega88));

    QCOMPARE(bitText(mega88, "high", 2), QStringLiteral("BODLEVEL2 "));
    QCOMPARE(bitText(mega328p, "ext", 0), QStringLiteral("BODLEVEL0 "));
    QCOMPARE(bitText(mega328p, "low", 1), QStringLiteral("CKSEL1 0010:内部8MHz   0011:内部128KHz"));
    QCOMPARE(bitText(tiny2313, "low", 7), QStringLiteral("クロック分周初期値 (1:1/1, 0:1/8)"));
    QCOMPARE(bitText(tiny2313, "high", 0), QStringLiteral("RSTDISBL (RESETピン 1:有効, 0:無効(PA2))"));
    QCOMPARE(bitText(tiny2313, "ext", 0), QStringLiteral("SPMEN (SPM命令 1:無効, 0:有効)"));
    QCOMPARE(bitText(tiny2313, "ext", 1), QString());

    // Their own rules first, then the debugWIRE warning on their DWEN bit and
    // the refusal of an unprogrammed SPIEN.
    QCOMPARE(rules(tiny2313), QStringList({"warning low ****0000", "error high *******0",
                                           "warning high 0*******", "error high **1*****"}));
    QCOMPARE(rules(mega88), QStringList({"warning low ****0000", "error high 0*******",
                                         "warning high *0******", "error high **1*****"}));
    QCOMPARE(rules(mega328p), rules(mega88));
    for (const QDomElement &device : {tiny2313, mega88, mega328p}) {
        QCOMPARE(device.firstChildElement("warning").attribute("message"), clockMessage);
        QCOMPARE(device.firstChildElement("error").attribute("message"), resetMessage);
        QCOMPARE(childElements(device, "fuse").size(), 3);
    }
}

// Every row, one with a base included, carries the rule its bits call for:
// RSTDISBL programmed is refused, DWEN programmed asks, SPIEN unprogrammed
// (which ISP cannot do) is refused.
void TestCatalogueFacts::familyRulesOnEveryRow()
{
    struct BitRule {
        QString bit;
        QString kind;
        QChar value;
        QString message;
    };
    const BitRule bitRules[] = {{"RSTDISBL", "error", '0', resetMessage},
                                {"DWEN", "warning", '0', QString()},
                                {"SPIEN", "error", '1', spienMessage}};
    QMap<QString, QDomElement> byName;
    for (const QDomElement &device : devices)
        byName.insert(device.attribute(QStringLiteral("name")), device);
    int spienRows = 0;
    for (const QDomElement &device : devices) {
        const QString name = device.attribute(QStringLiteral("name"));
        const QDomElement source =
            device.hasAttribute("base") ? byName.value(device.attribute("base")) : device;
        QVERIFY2(!source.isNull(), qPrintable(name));
        QList<QDomElement> own;
        for (const QDomElement &e : childElements(device)) {
            if (e.tagName() == QLatin1String("warning") || e.tagName() == QLatin1String("error"))
                own << e;
        }
        for (const QDomElement &fuse : childElements(source, QStringLiteral("fuse"))) {
            const QStringList names = fuse.attribute(QStringLiteral("names")).split(QLatin1Char(' '));
            for (const BitRule &r : bitRules) {
                const int at = names.indexOf(r.bit);
                if (at < 0)
                    continue;
                spienRows += r.bit == QLatin1String("SPIEN");
                QString pattern(8, QLatin1Char('*'));
                pattern[at] = r.value;
                const auto match = std::find_if(own.cbegin(), own.cend(), [&](const QDomElement &e) {
                    return e.tagName() == r.kind && e.attribute("fuse") == fuse.attribute("name") &&
                           e.attribute("pattern") == pattern &&
                           (r.message.isEmpty() || e.attribute("message") == r.message);
                });
                QVERIFY2(match != own.cend(), qPrintable(name + QLatin1Char(' ') + r.bit));
            }
        }
    }
    QVERIFY(spienRows > 60);
}

// The English catalogue holds every text that says more than a bit name.
void TestCatalogueFacts::everyTextTranslated()
{
    QFile file(QStringLiteral(KIPLO_CATALOGUE_TS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument ts;
    QVERIFY(ts.setContent(&file));
    QCOMPARE(ts.documentElement().attribute("language"), QStringLiteral("en"));
    QSet<QString> translated;
    const QDomElement context = ts.documentElement().firstChildElement(QStringLiteral("context"));
    QCOMPARE(context.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("DeviceCatalogue"));
    for (const QDomElement &message : childElements(context, QStringLiteral("message"))) {
        QVERIFY(!message.firstChildElement(QStringLiteral("translation")).text().isEmpty());
        translated << message.firstChildElement(QStringLiteral("source")).text();
    }

    const QRegularExpression bareName(QStringLiteral("^[A-Za-z0-9_]+ *$"));
    for (const QDomElement &device : devices) {
        QStringList texts;
        for (const QDomElement &e : childElements(device)) {
            if (e.tagName() == QLatin1String("fuse") || e.tagName() == QLatin1String("lock")) {
                for (int bit = 0; bit < 8; ++bit)
                    texts << e.attribute(QStringLiteral("bit") + QString::number(bit));
            } else if (e.tagName() == QLatin1String("config")) {
                texts << e.attribute(QStringLiteral("text"));
            } else if (e.hasAttribute(QStringLiteral("message"))) {
                texts << e.attribute(QStringLiteral("message"));
            }
        }
        for (const QString &text : qAsConst(texts)) {
            if (!text.isEmpty() && !bareName.match(text).hasMatch())
                QVERIFY2(translated.contains(text),
                         qPrintable(device.attribute("name") + QLatin1Char(' ') + text));
        }
    }
}

// UPDI chips, a few per family, against their data sheets: signature, flash
// and EEPROM, the memories' places in the UPDI data space, the NVM
// controller's version and the configuration bytes (name@offset=factory value).
void TestCatalogueFacts::updiFacts_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("flashPageSize");
    QTest::addColumn<int>("flashSize");
    QTest::addColumn<int>("eepromPageSize");
    QTest::addColumn<int>("eepromSize");
    QTest::addColumn<QString>("updi"); // nvm flash eeprom fuse lock sigrow userrow
    QTest::addColumn<QStringList>("config");
    const QString tiny = QStringLiteral("0 8000 1400 1280 128A 1100 1300");
    const QString dx = QStringLiteral("2 800000 1400 1050 1040 1100 1080");
    const QStringList tiny0{"WDTCFG@0=00",  "BODCFG@1=00", "OSCCFG@2=02", "SYSCFG0@5=F6",
                            "SYSCFG1@6=07", "APPEND@7=00", "BOOTEND@8=00"};
    QStringList tiny1 = tiny0;
    tiny1.insert(3, "TCD0CFG@4=00");
    const QStringList dxBytes{"WDTCFG@0=00",  "BODCFG@1=00",  "OSCCFG@2=00",   "TCD0CFG@4=00",
                              "SYSCFG0@5=C0", "SYSCFG1@6=00", "CODESIZE@7=00", "BOOTSIZE@8=00"};
    // The DB and DD leave the factory with MVIO on a supply of its own
    // (SYSCFG1 MVSYSCFG 01, dual); the DD's UPDI pin is UPDI (SYSCFG0
    // UPDIPINCFG 1).
    QStringList dbBytes = dxBytes;
    dbBytes[5] = "SYSCFG1@6=08";
    QStringList ddBytes = dbBytes;
    ddBytes[4] = "SYSCFG0@5=D0";
    QTest::newRow("ATtiny202") << "1E9123" << 64 << 2048 << 32 << 64 << tiny << tiny0;
    QTest::newRow("ATtiny1614") << "1E9422" << 64 << 16384 << 32 << 256 << tiny << tiny1;
    QTest::newRow("ATtiny3217") << "1E9522" << 128 << 32768 << 64 << 256 << tiny << tiny1;
    QTest::newRow("ATtiny3227") << "1E9526" << 128 << 32768 << 64 << 256 << tiny
                                << QStringList{"WDTCFG@0=00", "BODCFG@1=00", "OSCCFG@2=7E", "SYSCFG0@5=F6",
                                               "SYSCFG1@6=FF", "APPEND@7=00", "BOOTEND@8=00"};
    QTest::newRow("ATmega4809") << "1E9651" << 128 << 49152 << 64 << 256 << "0 4000 1400 1280 128A 1100 1300"
                                << QStringList{"WDTCFG@0=00",  "BODCFG@1=00", "OSCCFG@2=02", "SYSCFG0@5=C0",
                                               "SYSCFG1@6=07", "APPEND@7=00", "BOOTEND@8=00"};
    QTest::newRow("AVR128DA48") << "1E9708" << 512 << 131072 << 1 << 512 << dx << dxBytes;
    QTest::newRow("AVR64DB32") << "1E9618" << 512 << 65536 << 1 << 512 << dx << dbBytes;
    QTest::newRow("AVR16DD14") << "1E9434" << 512 << 16384 << 1 << 256 << dx << ddBytes;
    QTest::newRow("AVR64EA48") << "1E961E" << 128 << 65536 << 8 << 512 << "3 800000 1400 1050 1040 1100 1080"
                               << QStringList{"WDTCFG@0=00",  "BODCFG@1=00",   "OSCCFG@2=00",  "SYSCFG0@5=D0",
                                              "SYSCFG1@6=00", "CODESIZE@7=00", "BOOTSIZE@8=00"};
}

void TestCatalogueFacts::updiFacts()
{
    QFETCH(QString, signature);
    const QDomElement device = deviceBySignature(signature);
    QVERIFY2(!device.isNull(), qPrintable(signature));
    QCOMPARE(device.attribute(QStringLiteral("name")), QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(isUpdi(device));
    const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
    QTEST(flash.attribute(QStringLiteral("pagesize")).toInt(), "flashPageSize");
    QTEST(flash.attribute(QStringLiteral("pagesize")).toInt() *
              flash.attribute(QStringLiteral("npages")).toInt(),
          "flashSize");
    const QDomElement eeprom = device.firstChildElement(QStringLiteral("eeprom"));
    QTEST(eeprom.attribute(QStringLiteral("pagesize")).toInt(), "eepromPageSize");
    QTEST(eeprom.attribute(QStringLiteral("pagesize")).toInt() *
              eeprom.attribute(QStringLiteral("npages")).toInt(),
          "eepromSize");
    const QDomElement updi = device.firstChildElement(QStringLiteral("updi"));
    QStringList places;
    for (const char *attribute : {"nvm", "flash", "eeprom", "fuse", "lock", "sigrow", "userrow"})
        places << updi.attribute(QString::fromLatin1(attribute));
    QTEST(places.join(QLatin1Char(' ')), "updi");
    QStringList config;
    for (const QDomElement &e : childElements(device, QStringLiteral("config")))
        config << e.attribute("name") + QLatin1Char('@') + e.attribute("offset") + QLatin1Char('=') +
                      e.attribute("default");
    QTEST(config, "config");
}

// Every UPDI row: the families' names, flash within 128 KiB, configuration
// bytes in address order below the lock (tinyAVR, megaAVR 0) or the user row
// (Dx, Ex), each with a text that starts with its name, no ISP fuse data,
// the pin rules where the UPDI pin can be lost, the section block size.
void TestCatalogueFacts::updiRowsConsistent()
{
    const QRegularExpression family(QStringLiteral(
        "^(ATtiny(2|4|8|16|32)[012][2467]|ATmega(8|16|32|48)0[89]|AVR(16|32|64|128)(DA|DB|DD|EA)\\d\\d)$"));
    int rows = 0;
    for (const QDomElement &device : devices) {
        if (!isUpdi(device))
            continue;
        ++rows;
        const QString name = device.attribute(QStringLiteral("name"));
        QVERIFY2(family.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(childElements(device, QStringLiteral("fuse")).isEmpty(), qPrintable(name));
        QVERIFY2(childElements(device, QStringLiteral("lock")).isEmpty(), qPrintable(name));
        const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
        const int flashSize = flash.attribute(QStringLiteral("pagesize")).toInt() *
                              flash.attribute(QStringLiteral("npages")).toInt();
        QVERIFY2(flashSize >= 2048 && flashSize <= 128 * 1024, qPrintable(name));
        const QDomElement updi = device.firstChildElement(QStringLiteral("updi"));
        const int fuse = updi.attribute(QStringLiteral("fuse")).toInt(nullptr, 16);
        const int lock = updi.attribute(QStringLiteral("lock")).toInt(nullptr, 16);
        const int userRow = updi.attribute(QStringLiteral("userrow")).toInt(nullptr, 16);
        const int end = lock > fuse ? lock : userRow;
        int last = -1;
        for (const QDomElement &config : childElements(device, QStringLiteral("config"))) {
            const int offset = config.attribute(QStringLiteral("offset")).toInt();
            QVERIFY2(offset > last && fuse + offset < end, qPrintable(name));
            last = offset;
            QVERIFY2(QRegularExpression("^[0-9A-F]{2}$").match(config.attribute("default")).hasMatch(),
                     qPrintable(name));
            QVERIFY2(config.attribute(QStringLiteral("text"))
                         .startsWith(config.attribute("name") + QLatin1Char(' ')),
                     qPrintable(name));
        }
        QVERIFY2(last == 8, qPrintable(name)); // BOOTEND / BOOTSIZE last
        // The only rules: asking before the UPDI pin stops being UPDI, where
        // SYSCFG0 can make it so (tinyAVR: RSTPINCFG; DD, EA: UPDIPINCFG).
        QStringList pinRules;
        for (const QDomElement &e : childElements(device)) {
            if (e.tagName() == QLatin1String("warning") || e.tagName() == QLatin1String("error"))
                pinRules << e.tagName() + QLatin1Char(' ') + e.attribute("config") + QLatin1Char(' ') +
                                e.attribute("pattern");
        }
        QStringList expected;
        if (name.startsWith(QLatin1String("ATtiny")))
            expected = QStringList{"warning SYSCFG0 ****00**", "warning SYSCFG0 ****10**",
                                   "warning SYSCFG0 ****11**"};
        else if (name.contains(QLatin1String("DD")) || name.contains(QLatin1String("EA")))
            expected = QStringList{"warning SYSCFG0 ***0****"};
        QCOMPARE(pinRules, expected);
        const int block = updi.attribute(QStringLiteral("block")).toInt();
        QCOMPARE(block, name.contains(QRegularExpression("D[ABD]\\d\\d$")) ? 512 : 256);
    }
    QCOMPARE(rows, 11 + 14 + 12 + 8 + 11 + 11 + 12 + 9);
}

QTEST_GUILESS_MAIN(TestCatalogueFacts)
#include "tst_cataloguefacts.moc"
