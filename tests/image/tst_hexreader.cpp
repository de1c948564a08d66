// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexreader.h"
#include "randomimage.h"
#include "srecoracle.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const int guardSize = 64;
const unsigned char guardByte = 0xA5;

// Parses text into a buffer of capacity bytes followed by a guard that must
// stay untouched; returns the result and the image of the first n bytes.
struct Parsed {
    int result = 0;
    int errorLine = 0;
    QByteArray image;
    bool guardIntact = true;
};

Parsed parse(const QByteArray &text, int capacity)
{
    QByteArray buffer(capacity + guardSize, '\0');
    std::fill(buffer.begin() + capacity, buffer.end(), char(guardByte));
    Parsed parsed;
    parsed.result =
        parseHex(text, reinterpret_cast<unsigned char *>(buffer.data()), capacity, &parsed.errorLine);
    parsed.image = buffer.left(qMax(parsed.result, 0));
    for (int i = capacity; i < buffer.size(); ++i)
        parsed.guardIntact = parsed.guardIntact && static_cast<unsigned char>(buffer.at(i)) == guardByte;
    return parsed;
}

QByteArray lines(std::initializer_list<const char *> records, const char *end = "\n")
{
    QByteArray text;
    for (const char *r : records)
        text += QByteArray(r) + end;
    return text;
}

QByteArray withBytesAt(int length, int address, const QByteArray &bytes)
{
    QByteArray image(length, '\0');
    image.replace(address, bytes.size(), bytes);
    return image;
}

const char *const sixteen = ":10000000000102030405060708090A0B0C0D0E0F78";
const char *const eof = ":00000001FF";
const QByteArray sixteenBytes = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F");

} // namespace

class TestHexReader : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void hugeAndOddLines_data();
    void hugeAndOddLines();
    void readHexFile();
    void fixturesMatchOracle_data();
    void fixturesMatchOracle();
    void linearAddressFromOracle();
    void hexPairValue_data();
    void hexPairValue();
    void splitText_data();
    void splitText();
};

void TestHexReader::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("errorLine");

    const QByteArray deadBeef = QByteArray::fromHex("DEADBEEF");
    QTest::newRow("16 bytes at 0") << lines({sixteen, eof}) << 65536 << 16 << sixteenBytes << 0;
    QTest::newRow("4 bytes at 0x100")
        << lines({":04010000DEADBEEFC3"}) << 65536 << 0x104 << withBytesAt(0x104, 0x100, deadBeef) << 0;
    QTest::newRow("lower case") << lines({":04010000deadbeefc3"}) << 65536 << 0x104
                                << withBytesAt(0x104, 0x100, deadBeef) << 0;
    QTest::newRow("CR LF") << lines({sixteen, eof}, "\r\n") << 65536 << 16 << sixteenBytes << 0;
    QTest::newRow("no final line end") << QByteArray(sixteen) << 65536 << 16 << sixteenBytes << 0;
    QTest::newRow("data after end of file") << lines({eof, sixteen}) << 65536 << 16 << sixteenBytes << 0;
    QTest::newRow("later record overwrites") << lines({sixteen, ":0400000001020304F2", ":04000000DEADBEEFC4"})
                                             << 65536 << 16 << deadBeef + sixteenBytes.mid(4) << 0;
    QTest::newRow("NUL after the checksum ends the line") << QByteArray(":03000000010203F7\0:garbage\n", 27)
                                                          << 65536 << 3 << QByteArray::fromHex("010203") << 0;
    QTest::newRow("segment 0x1000 moves data to 0x10000")
        << lines({":020000021000EC", ":03000000010203F7"}) << 0x20000 << 0x10003
        << withBytesAt(0x10003, 0x10000, QByteArray::fromHex("010203")) << 0;
    QTest::newRow("linear 0x0001 moves data to 0x10000")
        << lines({":020000040001F9", ":03000000010203F7"}) << 0x20000 << 0x10003
        << withBytesAt(0x10003, 0x10000, QByteArray::fromHex("010203")) << 0;
    QTest::newRow("linear 0x0000 keeps data low") << lines({":020000040000FA", ":03000000010203F7"}) << 65536
                                                  << 3 << QByteArray::fromHex("010203") << 0;
    QTest::newRow("linear replaces segment base")
        << lines({":020000021000EC", ":020000040000FA", ":03000000010203F7"}) << 65536 << 3
        << QByteArray::fromHex("010203") << 0;
    QTest::newRow("record ends exactly at capacity")
        << lines({":04FFFC0001020304F7"}) << 65536 << 65536
        << withBytesAt(65536, 0xFFFC, QByteArray::fromHex("01020304")) << 0;

    QTest::newRow("linear 0x0001 does not fit 64 KiB")
        << lines({":020000040001F9", ":03000000010203F7"}) << 65536 << int(HexTooLarge) << QByteArray() << 0;
    QTest::newRow("segment 0x2000 does not fit 64 KiB")
        << lines({":020000022000DC", sixteen}) << 65536 << int(HexTooLarge) << QByteArray() << 0;
    QTest::newRow("record runs past capacity")
        << lines({":04FFFD0001020304F6"}) << 65536 << int(HexTooLarge) << QByteArray() << 0;
    QTest::newRow("record starts at capacity")
        << lines({":0100200020BF"}) << 0x20 << int(HexTooLarge) << QByteArray() << 0;

    QTest::newRow("wrong checksum") << lines({sixteen, eof, ":03000000010203F8"}) << 65536
                                    << int(HexCorruptRecord) << QByteArray() << 3;
    QTest::newRow("line shorter than its count")
        << lines({sixteen, ":10001000000102030405"}) << 65536 << int(HexCorruptRecord) << QByteArray() << 2;
    QTest::newRow("checksum cut off")
        << lines({":03000000010203"}, "\r\n") << 65536 << int(HexCorruptRecord) << QByteArray() << 1;
    QTest::newRow("NUL inside the data") << QByteArray(":030000000102\0"
                                                       "03F7\n",
                                                       19)
                                         << 65536 << int(HexCorruptRecord) << QByteArray() << 1;
    QTest::newRow("segment record with wrong checksum")
        << lines({":020000021000ED", sixteen}) << 65536 << int(HexCorruptRecord) << QByteArray() << 1;
    QTest::newRow("segment record with count 1")
        << lines({":0100000210ED", sixteen}) << 65536 << int(HexCorruptRecord) << QByteArray() << 1;

    QTest::newRow("empty text") << QByteArray() << 65536 << 0 << QByteArray() << 0;
    QTest::newRow("plain text") << QByteArray("hello\n:Hello world\n: 1\n;:10\n") << 65536 << 0
                                << QByteArray() << 0;
    QTest::newRow("only end of file") << lines({eof}) << 65536 << int(HexNoData) << QByteArray() << 0;
    QTest::newRow("empty data record")
        << lines({":0000000000", eof}) << 65536 << int(HexNoData) << QByteArray() << 0;
    QTest::newRow("short lines of other types")
        << lines({":00", ":1000", ":100000", ":10000001"}) << 65536 << 0 << QByteArray() << 0;
}

void TestHexReader::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, capacity);
    const Parsed parsed = ::parse(text, capacity);
    QTEST(parsed.result, "result");
    QVERIFY(parsed.guardIntact);
    if (parsed.result > 0)
        QTEST(parsed.image, "image");
    if (parsed.result == HexCorruptRecord)
        QTEST(parsed.errorLine, "errorLine");
}

// Raw binary files pass through the parser first: no line may be read past its
// end nor any byte stored past the capacity, whatever the lines hold.
void TestHexReader::hugeAndOddLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("result");
    const QByteArray random = randomImage(200000, 4);
    QTest::newRow("one long line") << QByteArray(1 << 20, 'x') << 65536 << 0;
    QTest::newRow("one byte per line") << QByteArray(1 << 20, '\n') << 65536 << 0;
    QTest::newRow("colons") << QByteArray(1 << 16, ':') << 65536 << 0;
    QTest::newRow("long record line past capacity")
        << QByteArray(":FF000000") + QByteArray(510, '0') + "01" + QByteArray(100000, 'x') << 16
        << int(HexTooLarge);
    QTest::newRow("random bytes") << random << 65536 << 0;
    QTest::newRow("short records at every line")
        << QByteArray(":ff0000").repeated(1000) + QByteArray(":FF000000\n").repeated(1000) << 1
        << int(HexCorruptRecord);
}

void TestHexReader::hugeAndOddLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, capacity);
    const Parsed parsed = ::parse(text, capacity);
    QTEST(parsed.result, "result");
    QVERIFY(parsed.guardIntact);
}

void TestHexReader::readHexFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    unsigned char buffer[0x200];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    const QByteArray missing = QFile::encodeName(dir.filePath(QStringLiteral("missing.hex")));
    QCOMPARE(::readHexFile(missing.constData(), buffer, sizeof buffer), int(HexOpenError));
    QCOMPARE(buffer[0], 0xEE);

    const QString path = dir.filePath(QStringLiteral("image.hex"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines({":04010000DEADBEEFC3", eof}));
    file.close();
    // The buffer is cleared over its whole capacity before parsing.
    QCOMPARE(::readHexFile(QFile::encodeName(path).constData(), buffer, sizeof buffer), 0x104);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), sizeof buffer),
             withBytesAt(sizeof buffer, 0x100, QByteArray::fromHex("DEADBEEF")));

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines({sixteen, sixteen, ":04010000DEADBEEFC4", eof}));
    file.close();
    int errorLine = 0;
    QCOMPARE(::readHexFile(QFile::encodeName(path).constData(), buffer, sizeof buffer, &errorLine),
             int(HexCorruptRecord));
    QCOMPARE(errorLine, 3);
}

void TestHexReader::fixturesMatchOracle_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("capacity");
    QTest::newRow("blink") << "blink.hex" << 65536;
    QTest::newRow("blink EEPROM") << "blink_eeprom.hex" << 65536;
    QTest::newRow("table") << "table.hex" << 65536;
    QTest::newRow("over 64 KiB") << "big.hex" << 0x40000;
}

void TestHexReader::fixturesMatchOracle()
{
    if (!SrecOracle::available())
        QSKIP("srec_cat cannot be started here");
    QFETCH(QString, fileName);
    QFETCH(int, capacity);
    const QString path = QStringLiteral(KIPLO_FIXTURES "/") + fileName;
    QByteArray expected;
    QString error;
    QVERIFY2(SrecOracle::hexToBinary(path, &expected, &error), qPrintable(error));
    QVERIFY(!expected.isEmpty());

    QByteArray buffer(capacity, '\x55');
    const int result = ::readHexFile(QFile::encodeName(path).constData(),
                                     reinterpret_cast<unsigned char *>(buffer.data()), capacity);
    QCOMPARE(result, expected.size());
    QCOMPARE(buffer.left(result), expected);
}

// srec_cat writes extended linear address records (type 04) above 64 KiB.
void TestHexReader::linearAddressFromOracle()
{
    if (!SrecOracle::available())
        QSKIP("srec_cat cannot be started here");
    const QByteArray image = randomImage(0x18000, 7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("linear.hex"));
    QString error;
    QVERIFY2(SrecOracle::binaryToHex(image, path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(":020000040001F9"));

    const Parsed parsed = ::parse(text, 0x20000);
    QCOMPARE(parsed.result, image.size());
    QVERIFY(parsed.image == image);
    QCOMPARE(::parse(text, 65536).result, int(HexTooLarge));
}

void TestHexReader::hexPairValue_data()
{
    QTest::addColumn<char>("high");
    QTest::addColumn<char>("low");
    QTest::addColumn<int>("value");
    QTest::newRow("00") << '0' << '0' << 0x00;
    QTest::newRow("9A") << '9' << 'A' << 0x9A;
    QTest::newRow("FF") << 'F' << 'F' << 0xFF;
    QTest::newRow("ab lower case") << 'a' << 'b' << 0xAB;
    QTest::newRow("G is 16") << 'G' << '0' << 16 * 16;
    QTest::newRow("slash is 24") << '0' << '/' << 24;
}

void TestHexReader::hexPairValue()
{
    QFETCH(char, high);
    QFETCH(char, low);
    QTEST(::hexPairValue(high, low), "value");
}

void TestHexReader::splitText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("delimiters");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::newRow("lines") << QByteArray("a\nbc\n") << QByteArray("\n") << QList<QByteArray>{"a", "bc", ""};
    QTest::newRow("empty between delimiters dropped")
        << QByteArray("a\n\n\nb") << QByteArray("\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("two delimiters") << QByteArray("a,b;c") << QByteArray(",;")
                                    << QList<QByteArray>{"a", "b", "c"};
    QTest::newRow("empty text") << QByteArray() << QByteArray("\n") << QList<QByteArray>{""};
    QTest::newRow("leading delimiter") << QByteArray("\nx") << QByteArray("\n") << QList<QByteArray>{"x"};
    QTest::newRow("CR stays") << QByteArray("a\r\nb") << QByteArray("\n") << QList<QByteArray>{"a\r", "b"};
}

void TestHexReader::splitText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, delimiters);
    QList<QByteArray> pieces;
    ::splitText(text, delimiters, pieces);
    QTEST(pieces, "pieces");
}

QTEST_GUILESS_MAIN(TestHexReader)
#include "tst_hexreader.moc"
