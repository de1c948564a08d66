// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexreader.h"
#include "hexwriter.h"
#include "imageload.h"
#include "randomimage.h"
#include "srecoracle.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Checks Intel HEX output from two sides: against exact lines, and by decoding it again with
// srec_cat and with parseHex. The in-memory tests go through encode, which wraps encodeHex, while
// the file tests call writeHexFile and inspect what is on disk after success and after failure.
// Images from counting hold their own offsets as byte values, so a shifted or swapped byte shows
// up in the text.
QByteArray counting(int length)
{
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = char(i);
    return image;
}

// The buffer starts as "stale" so that an encoder that appends instead of replacing fails the
// exact comparison. Any result other than 1 becomes an empty array, which matches no expected
// text.
QByteArray encode(const QByteArray &image)
{
    QByteArray text = "stale";
    const int result =
        encodeHex(reinterpret_cast<const unsigned char *>(image.constData()), image.size(), text);
    return result == 1 ? text : QByteArray();
}

} // namespace

class TestHexWriter : public QObject
{
    Q_OBJECT

private slots:
    void exactLines_data();
    void exactLines();
    void segmentBoundary();
    void oracleAccepts_data();
    void oracleAccepts();
    void roundTrip_data();
    void roundTrip();
    void writeHexFileReplacesWhole();
    void failedWriteKeepsOldFile();
};

void TestHexWriter::exactLines_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("text");
    const QByteArray head = ":020000020000FC\n";
    const QByteArray tail = ":00000001FF\n";
    // The last byte makes the record sum to zero modulo 256: 0x20 plus 0 + 1 + ... + 31 = 0x1F0
    // gives 0x210, and 0x10 + 0xF0 wraps to 0.
    const QByteArray first32 =
        ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\n";
    QTest::newRow("0 bytes") << QByteArray() << head + tail;
    QTest::newRow("3 bytes") << QByteArray::fromHex("010203") << head + ":03000000010203F7\n" + tail;
    QTest::newRow("32 bytes") << counting(32) << head + first32 + tail;
    // The 33rd byte goes alone into a second record at address 0x0020: 01 + 20 + 20 = 0x41, so the
    // checksum is BF.
    QTest::newRow("33 bytes") << counting(33) << head + first32 + ":0100200020BF\n" + tail;
    QTest::newRow("70 bytes")
        << counting(70)
        << head + first32 + ":20002000202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3FD0\n" +
               ":060040004041424344452B\n" + tail;
}

void TestHexWriter::exactLines()
{
    QFETCH(QByteArray, image);
    QTEST(encode(image), "text");
}

void TestHexWriter::segmentBoundary()
{
    // 0x10020 bytes are 0x801 records of 32, exactly one of them past the 64 KiB that a 16-bit
    // record address can reach.
    const QByteArray image(0x10020, '\0');
    const QList<QByteArray> lines = encode(image).split('\n');
    // head, 0x801 data records, one segment record, end of file, and the empty piece after the last LF
    QCOMPARE(lines.size(), 1 + 0x801 + 1 + 1 + 1);
    QCOMPARE(lines.at(0), QByteArray(":020000020000FC"));
    QCOMPARE(lines.at(1), QByteArray(":20000000") + QByteArray(64, '0') + "E0");
    QCOMPARE(lines.at(0x800), QByteArray(":20FFE000") + QByteArray(64, '0') + "01");
    // Segment 0x1000 times 16 is 0x10000, so the next data record starts again at address 0000.
    QCOMPARE(lines.at(0x801), QByteArray(":020000021000EC"));
    QCOMPARE(lines.at(0x802), QByteArray(":20000000") + QByteArray(64, '0') + "E0");
    QCOMPARE(lines.at(0x803), QByteArray(":00000001FF"));
    QVERIFY(lines.last().isEmpty());
}

// srec_cat refuses a file without data ("file contains no data"), so the
// empty image is checked by its exact lines only.
void TestHexWriter::oracleAccepts_data()
{
    QTest::addColumn<int>("length");
    // The lengths sit around the 32-byte record size and the 64 KiB segment size, where a last
    // record is short, full or in a new segment.
    for (int length : {1, 31, 32, 33, 4097, 65535, 65536, 0x10020, 200000, 0x40000})
        QTest::addRow("%d bytes", length) << length;
}

void TestHexWriter::oracleAccepts()
{
    if (!SrecOracle::available())
        QSKIP("srec_cat cannot be started here");
    QFETCH(int, length);
    const QByteArray image = randomImage(length, quint32(length));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.hex"));
    // Kept in a variable because constData() is valid only while the array lives.
    const QByteArray encodedPath = QFile::encodeName(path);
    const int written = writeHexFile(
        encodedPath.constData(), reinterpret_cast<const unsigned char *>(image.constData()), image.size());
    // On success writeHexFile returns the number of text bytes, not the image size.
    QCOMPARE(written, encode(image).size());
    QByteArray fromOracle;
    QString error;
    QVERIFY2(SrecOracle::hexToBinary(path, &fromOracle, &error), qPrintable(error));
    QVERIFY(fromOracle == image);
}

void TestHexWriter::roundTrip_data()
{
    QTest::addColumn<int>("length");
    for (int length : {1, 2, 100, 1024, 30001, 65504, 65535, 65536, 0x20001, imageCapacity})
        QTest::addRow("%d bytes", length) << length;
}

void TestHexWriter::roundTrip()
{
    QFETCH(int, length);
    QByteArray image = randomImage(length, quint32(length) * 3u);
    image[length - 1] = '\x01'; // the reader's length ends at the last data byte written
    QByteArray buffer(imageCapacity, '\0');
    const int result =
        parseHex(encode(image), reinterpret_cast<unsigned char *>(buffer.data()), buffer.size());
    QCOMPARE(result, length);
    QVERIFY(buffer.left(result) == image);
}

void TestHexWriter::writeHexFileReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the new text, so a write that did not shorten the file would leave x
    // characters behind it.
    old.write(QByteArray(100000, 'x'));
    old.close();
    const unsigned char data[] = {1, 2, 3};
    // 46 is the three lines with their line feeds: 16 + 18 + 12.
    QCOMPARE(writeHexFile(QFile::encodeName(path).constData(), data, 3), 46);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray(":020000020000FC\n:03000000010203F7\n:00000001FF\n"));

    const QByteArray noDirectory = QFile::encodeName(dir.filePath(QStringLiteral("none/flash.hex")));
    QCOMPARE(writeHexFile(noDirectory.constData(), data, 3), -1);
}

// A full disk is simulated by a file size limit: the write fails part way and
// the existing file must stay as it was, with no temporary file left behind.
void TestHexWriter::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.hex"));
    const QByteArray oldContent = ":020000020000FC\n:00000001FF\n";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(oldContent);
    old.close();

    // 65536 bytes make 2048 data lines of 76 characters, far above the 4096-byte limit set below.
    const QByteArray image = randomImage(65536, 1);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Must come before the limit is lowered: by default SIGXFSZ ends the process, but when it is
    // ignored the write just returns an error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit changes, since an unprivileged process can raise that again up to the
    // hard limit.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = writeHexFile(QFile::encodeName(path).constData(),
                                    reinterpret_cast<const unsigned char *>(image.constData()), image.size());
    // Restored before any check, because a failing QCOMPARE returns at once and would leave the
    // limit on the whole test process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(result, -1);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), oldContent);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("flash.hex")});
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(TestHexWriter)
#include "tst_hexwriter.moc"
