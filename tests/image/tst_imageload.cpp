#include "imageload.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(ImageLoad::Status)

class TestImageLoad : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void sparseImageNamesItsRecords();
    void missingAndUnreadable();
};

void TestImageLoad::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ImageLoad::Status>("status");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("errorLine");

    QByteArray raw(1000, '\0');
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7);
    const QByteArray hex(":020000020000FC\r\n:03000000010203F7\r\n:00000001FF\r\n");
    const QByteArray text("# KIPLO\n\nA programming tool.\n");
    QTest::newRow("Intel HEX") << "image" << hex << ImageLoad::Loaded << QByteArray::fromHex("010203") << 0;
    QTest::newRow("raw binary of 1000 bytes") << "image" << raw << ImageLoad::Loaded << raw << 0;
    QTest::newRow("text without records") << "image" << QByteArray("; comment\nhello\n") << ImageLoad::Loaded
                                          << QByteArray("; comment\nhello\n") << 0;
    QTest::newRow("empty file") << "image" << QByteArray() << ImageLoad::Loaded << QByteArray() << 0;
    // An empty image read back and saved must not turn into a raw image of its text.
    QTest::newRow("Intel HEX without data")
        << "image" << QByteArray(":020000020000FC\n:00000001FF\n") << ImageLoad::Loaded << QByteArray() << 0;
    // A HEX file that does not fit must not become a raw image of its own text.
    QTest::newRow("beyond 256 KiB") << "image" << QByteArray(":020000024000BC\n:03000000010203F7\n")
                                    << ImageLoad::TooLarge << QByteArray() << 0;
    QTest::newRow("linear address beyond 256 KiB")
        << "image" << QByteArray(":020000040004F6\n:03000000010203F7\n") << ImageLoad::TooLarge
        << QByteArray() << 0;
    // Above 64 KiB and above 128 KiB, for the chips with up to 256 KiB of
    // flash; what no record names is erased.
    QTest::newRow("segment address above 128 KiB")
        << "image" << QByteArray(":020000023000CC\n:03FFFD00010203FB\n") << ImageLoad::Loaded
        << QByteArray(0x3FFFD, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    QTest::newRow("linear address above 64 KiB")
        << "image" << QByteArray(":020000040001F9\n:03000000010203F7\n") << ImageLoad::Loaded
        << QByteArray(0x10000, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    QTest::newRow("segment address above 64 KiB")
        << "image" << QByteArray(":020000021000EC\n:03000000010203F7\n") << ImageLoad::Loaded
        << QByteArray(0x10000, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    QTest::newRow("bad checksum") << "image" << QByteArray(":03000000010203F7\n:03000300010203F7\n")
                                  << ImageLoad::Corrupt << QByteArray() << 2;

    // A name that says Intel HEX is held to it: text is a broken HEX file,
    // never a raw image of its own characters.
    for (const char *name : {"README.hex", "README.HEX", "README.ihx", "README.ihex"})
        QTest::newRow(name) << name << text << ImageLoad::Corrupt << QByteArray() << 1;
    QTest::newRow("README.bin") << "README.bin" << text << ImageLoad::Loaded << text << 0;
    QTest::newRow("HEX records, then text on line 3")
        << "broken.hex" << QByteArray(":020000020000FC\n:03000000010203F7\n<html>\n:00000001FF\n")
        << ImageLoad::Corrupt << QByteArray() << 3;
    QTest::newRow("HEX record of an unknown type on line 2")
        << "broken.hex" << QByteArray(":03000000010203F7\n:00000006FA\n") << ImageLoad::Corrupt
        << QByteArray() << 2;
    QTest::newRow("HEX name, blank lines around the records")
        << "blink.hex" << QByteArray("\r\n") + hex + "\n\n"
        << ImageLoad::Loaded << QByteArray::fromHex("010203") << 0;
    QTest::newRow("empty HEX name") << "empty.hex" << QByteArray() << ImageLoad::Loaded << QByteArray() << 0;
    QTest::newRow("HEX name, blank lines only")
        << "blank.hex" << QByteArray("\r\n\n") << ImageLoad::Loaded << QByteArray() << 0;
}

void TestImageLoad::load()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    const ImageLoad load = loadImageFile(path);
    QTEST(load.status, "status");
    QTEST(load.data, "data");
    if (load.status == ImageLoad::Corrupt)
        QTEST(load.errorLine, "errorLine");
}

void TestImageLoad::sparseImageNamesItsRecords()
{
    // A program at the bottom and a boot block at the top: the flash between
    // them is erased, and only the records' addresses are named.
    QTemporaryDir dir;
    const QString hexPath = dir.filePath(QStringLiteral("sparse.hex"));
    QFile file(hexPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(":0400000001020304F2\n:02000400AABB95\n:0270000011225B\n:00000001FF\n");
    file.close();
    const ImageLoad sparse = loadImageFile(hexPath);
    QCOMPARE(sparse.status, ImageLoad::Loaded);
    QCOMPARE(sparse.data.size(), 0x7002);
    QCOMPARE(sparse.data.mid(6, 0x7000 - 6), QByteArray(0x7000 - 6, char(0xFF)));
    QCOMPARE(sparse.named, (MemoryStretches{{0, 6}, {0x7000, 2}}));

    // A raw binary file names every byte.
    const QString binPath = dir.filePath(QStringLiteral("raw.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    QFile raw(binPath);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray(10, 'x'));
    raw.close();
    QCOMPARE(loadImageFile(binPath).named, (MemoryStretches{{0, 10}}));
}

void TestImageLoad::missingAndUnreadable()
{
    QTemporaryDir dir;
    const ImageLoad missing = loadImageFile(dir.filePath(QStringLiteral("none.hex")));
    QCOMPARE(missing.status, ImageLoad::Missing);
    QVERIFY(missing.data.isEmpty());
    const ImageLoad directory = loadImageFile(dir.path());
    QCOMPARE(directory.status, ImageLoad::Unreadable);

    const ImageLoad fixture = loadImageFile(QStringLiteral(KIPLO_FIXTURES "/blink_eeprom.hex"));
    QCOMPARE(fixture.status, ImageLoad::Loaded);
    QCOMPARE(fixture.data, QByteArray::fromHex("123456789ABCDEF001"));
}

QTEST_GUILESS_MAIN(TestImageLoad)
#include "tst_imageload.moc"
