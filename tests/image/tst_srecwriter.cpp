// SPDX-License-Identifier: GPL-3.0-or-later
#include "randomimage.h"
#include "srecoracle.h"
#include "srecreader.h"
#include "srecwriter.h"

#include <QTemporaryDir>
#include <QtTest>

// Tests encodeSrec, first against exact header and closing lines, then by decoding its output with
// srec_cat and with parseSrec. Both decoders get the same text and must return the same image, so
// an error shared by the writer and its own reader would still be noticed.
class TestSrecWriter : public QObject
{
    Q_OBJECT

private slots:
    void exactLines_data();
    void exactLines();
    void oracleAndReaderAgree_data();
    void oracleAndReaderAgree();
};

void TestSrecWriter::exactLines_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("tail"); // the last lines, the header's included for small images
    const QByteArray head = "S00800004B49504C4F78\n";
    // S5 holds the number of data records. The checksum is the ones' complement of the byte sum:
    // 03 + 00 + 00 gives FC, and one record gives FB.
    QTest::newRow("0 bytes") << QByteArray() << head + "S5030000FC\nS9030000FC\n";
    QTest::newRow("3 bytes") << QByteArray::fromHex("010203")
                             << head + "S1060000010203F3\nS5030001FB\nS9030000FC\n";
    // Above 64 KiB the addresses take three bytes and the end record is S8.
    QTest::newRow("64 KiB and one byte")
        << QByteArray(0x10001, '\0') << QByteArray("S20501000000F9\nS5030801F3\nS804000000FB\n");
}

void TestSrecWriter::exactLines()
{
    QFETCH(QByteArray, image);
    QByteArray out = "stale";
    encodeSrec(image, out);
    QFETCH(QByteArray, tail);
    // The header is checked separately because the tail of the large row does not include it.
    QVERIFY(out.startsWith("S00800004B49504C4F78\n"));
    QVERIFY2(out.endsWith(tail), out.right(120).constData());
}

void TestSrecWriter::oracleAndReaderAgree_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("1 byte") << 1;
    QTest::newRow("70 bytes") << 70;
    // The last address here, 0xFFFF, still fits in two bytes; the next row goes past it and needs
    // three.
    QTest::newRow("64 KiB") << 0x10000;
    QTest::newRow("64 KiB and 32 bytes") << 0x10020;
}

void TestSrecWriter::oracleAndReaderAgree()
{
    if (!SrecOracle::available())
        QSKIP("srec_cat cannot be started here");
    QFETCH(int, size);
    const QByteArray image = randomImage(size, 7);
    QByteArray text;
    encodeSrec(image, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.srec"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QByteArray judged;
    QString error;
    QVERIFY2(SrecOracle::srecToBinary(path, &judged, &error), qPrintable(error));
    QCOMPARE(judged, image);

    // Larger than every size in the table, so the returned length comes from the records and not
    // from the buffer's end.
    QByteArray read(0x20000, '\0');
    int errorLine = 0;
    QCOMPARE(parseSrec(text, reinterpret_cast<unsigned char *>(read.data()), read.size(), &errorLine), size);
    QCOMPARE(read.left(size), image);
}

QTEST_GUILESS_MAIN(TestSrecWriter)
#include "tst_srecwriter.moc"
