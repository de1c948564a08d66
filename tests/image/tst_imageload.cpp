// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageload.h"
#include "imagemessages.h"
#include "resources.h"
#include "srecoracle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtEndian>
#include <QtTest>

// Tests loadImageFile with Intel HEX, raw binary, S-record, ELF and plain text content, and the
// messages imageLoadError makes of what is refused. Content comes from literals, from fixture
// files or from patched ELF copies; it is written to a temporary directory and loaded by path,
// because both the file name and the bytes influence the result. Expected flash for ELF and
// S-records comes from loading a matching HEX fixture, so those tests lean on the HEX path being
// right. The status enum is declared as a metatype so that it can be a test data column.
Q_DECLARE_METATYPE(ImageLoad::Status)

class TestImageLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void load_data();
    void load();
    void sparseImageNamesItsRecords();
    void missingAndUnreadable();
    void refused_data();
    void refused();
    void elf_data();
    void elf();
    void srecordsAsSrecCatWritesThem_data();
    void srecordsAsSrecCatWritesThem();
};

namespace {

// Gives an empty array when the fixture cannot be opened, so a missing file appears later as a
// failed comparison and not here.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(KIPLO_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile is flushed and closed by its destructor on return, so the caller can load the path at
// once. The path is valid only as long as dir lives, since QTemporaryDir deletes its directory.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// The fixture's ELF file with a 32-bit field of program header index changed
// (index -1: the file header).
QByteArray patchedElf(int index, int field, quint32 value)
{
    QByteArray elf = fixture("blink_t85.elf");
    // A 32-bit ELF file header takes 52 bytes and each program header 32, and in this fixture the
    // program headers follow directly. Field 12 of header 1 is thus at 52 + 32 + 12 = 96.
    const int offset = index < 0 ? field : 52 + 32 * index + field;
    // AVR ELF files are little-endian, so the value is stored that way whatever the host's byte
    // order. The write is unchecked: the offset must lie inside the fixture.
    qToLittleEndian(value, elf.data() + offset);
    return elf;
}

// The flash image an Intel HEX fixture describes, gaps erased.
QByteArray hexImage(const char *name)
{
    QTemporaryDir dir;
    // The bytes are in memory by the time the temporary directory is removed on return.
    return loadImageFile(writeFile(dir, QStringLiteral("image.hex"), fixture(name))).data;
}

} // namespace

void TestImageLoad::initTestCase()
{
    // The lines as a user reads them: each refusal has its own words.
    static QTranslator translator;
    // The translator is static because Qt uses an installed translator by pointer and it has to
    // outlive this function. Qt Test runs initTestCase before the other tests, and refused()
    // relies on the translation being there.
    QVERIFY(installKiploTranslation(&translator));
}

void TestImageLoad::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ImageLoad::Status>("status");
    QTest::addColumn<QByteArray>("data");
    // Only compared for Corrupt; the zeros in the other rows are not checked.
    QTest::addColumn<int>("errorLine");

    // Because 7 is odd, i * 7 runs through all 256 byte values before it repeats, zero and control
    // characters included.
    QByteArray raw(1000, '\0');
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7);
    const QByteArray hex(":020000020000FC\r\n:03000000010203F7\r\n:00000001FF\r\n");
    const QByteArray text("# KIPLO\n\nA programming tool.\n");
    QTest::newRow("Intel HEX") << "image" << hex << ImageLoad::Loaded << QByteArray::fromHex("010203") << 0;
    QTest::newRow("raw binary of 1000 bytes") << "image" << raw << ImageLoad::Loaded << raw << 0;
    QTest::newRow("text without records")
        << "image" << QByteArray("; comment\nhello\n") << ImageLoad::TextFile << QByteArray() << 0;
    // An empty file counts as Loaded with no data. Turning that into a refusal is left to
    // imageLoadError, as the "empty file" row of refused_data shows.
    QTest::newRow("empty file") << "image" << QByteArray() << ImageLoad::Loaded << QByteArray() << 0;
    // An empty image read back and saved must not turn into a raw image of its text.
    QTest::newRow("Intel HEX without data")
        << "image" << QByteArray(":020000020000FC\n:00000001FF\n") << ImageLoad::Loaded << QByteArray() << 0;
    // A HEX file that does not fit must not become a raw image of its own text.
    QTest::newRow("beyond 256 KiB") << "image" << QByteArray(":020000024000BC\n:03000000010203F7\n")
                                    << ImageLoad::TooLarge << QByteArray() << 0;
    // Upper address 0x0004 means 0x40000, the first address past 256 KiB, just as segment 0x4000
    // does in the row above. Neither row has an end record, yet TooLarge is what must be reported.
    QTest::newRow("linear address beyond 256 KiB")
        << "image" << QByteArray(":020000040004F6\n:03000000010203F7\n") << ImageLoad::TooLarge
        << QByteArray() << 0;
    // Above 64 KiB and above 128 KiB, for the chips with up to 256 KiB of
    // flash; what no record names is erased.
    QTest::newRow("segment address above 128 KiB")
        << "image" << QByteArray(":020000023000CC\n:03FFFD00010203FB\n:00000001FF\n") << ImageLoad::Loaded
        << QByteArray(0x3FFFD, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    // Upper address 0x0001 is shifted by 16 bits and segment 0x1000 in the next row is multiplied
    // by 16; both give 0x10000, so both expect the same image.
    QTest::newRow("linear address above 64 KiB")
        << "image" << QByteArray(":020000040001F9\n:03000000010203F7\n:00000001FF\n") << ImageLoad::Loaded
        << QByteArray(0x10000, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    QTest::newRow("segment address above 64 KiB")
        << "image" << QByteArray(":020000021000EC\n:03000000010203F7\n:00000001FF\n") << ImageLoad::Loaded
        << QByteArray(0x10000, char(0xFF)) + QByteArray::fromHex("010203") << 0;
    QTest::newRow("bad checksum") << "image" << QByteArray(":03000000010203F7\n:03000300010203F7\n")
                                  << ImageLoad::Corrupt << QByteArray() << 2;

    // A name that says Intel HEX is held to it: text is a broken HEX file,
    // never a raw image of its own characters.
    for (const char *name : {"README.hex", "README.HEX", "README.ihx", "README.ihex"})
        QTest::newRow(name) << name << text << ImageLoad::Corrupt << QByteArray() << 1;
    // The same text as in the loop above, but under a name that promises nothing: it is refused as
    // text, without a line number.
    QTest::newRow("README.bin") << "README.bin" << text << ImageLoad::TextFile << QByteArray() << 0;
    QTest::newRow("HEX records, then text on line 3")
        << "broken.hex" << QByteArray(":020000020000FC\n:03000000010203F7\n<html>\n:00000001FF\n")
        << ImageLoad::Corrupt << QByteArray() << 3;
    // The checksum FA is correct for type 06, so it is the type alone that makes the record
    // corrupt.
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
    // Closing flushes the buffered bytes, which must be on disk before the loader opens the path.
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
    // The size runs to the end of the highest record: 0x7000 + 2.
    QCOMPARE(sparse.data.size(), 0x7002);
    QCOMPARE(sparse.data.mid(6, 0x7000 - 6), QByteArray(0x7000 - 6, char(0xFF)));
    // Each stretch is a start and a length. The records at 0 (4 bytes) and 4 (2 bytes) touch, so
    // they are joined into one stretch of 6.
    QCOMPARE(sparse.named, (MemoryStretches{{0, 6}, {0x7000, 2}}));

    // A raw binary file names every byte.
    const QString binPath = dir.filePath(QStringLiteral("raw.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    QFile raw(binPath);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray(10, '\0'));
    raw.close();
    QCOMPARE(loadImageFile(binPath).named, (MemoryStretches{{0, 10}}));
}

void TestImageLoad::missingAndUnreadable()
{
    QTemporaryDir dir;
    const ImageLoad missing = loadImageFile(dir.filePath(QStringLiteral("none.hex")));
    QCOMPARE(missing.status, ImageLoad::Missing);
    QVERIFY(missing.data.isEmpty());
    // A directory exists but cannot be read as a file, which must be told apart from a missing
    // path.
    const ImageLoad directory = loadImageFile(dir.path());
    QCOMPARE(directory.status, ImageLoad::Unreadable);

    // This local hides the fixture() helper for the rest of the function; the file is loaded
    // straight from the fixture directory.
    const ImageLoad fixture = loadImageFile(QStringLiteral(KIPLO_FIXTURES "/blink_eeprom.hex"));
    QCOMPARE(fixture.status, ImageLoad::Loaded);
    QCOMPARE(fixture.data, QByteArray::fromHex("123456789ABCDEF001"));
}

void TestImageLoad::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    // Zero stands for a message without a line number.
    QTest::addColumn<int>("line"); // the line the message names

    const QByteArray hex(":03000000010203F7\r\n:00000001FF\r\n");
    QTest::newRow("text file") << "notes.txt" << QByteArray("Flash the board twice.\n\tThen reset.\r\n")
                               << "tr_err_textfile" << 0;
    QTest::newRow("markdown in UTF-8")
        << "README.md" << QByteArray("# KIPLO\n\n書き込み — *fast*.\n") << "tr_err_textfile" << 0;
    QTest::newRow("C source") << "blink.c" << fixture("blink_elf.c") << "tr_err_textfile" << 0;
    QTest::newRow("empty file") << "empty.bin" << QByteArray() << "tr_err_imageempty" << 0;
    // The first record is 17 characters plus CR LF, so left(19) keeps exactly that line and drops
    // the end record.
    QTest::newRow("HEX without its end record") << "cut.hex" << hex.left(19) << "tr_err_noendrecord" << 1;
    QTest::newRow("HEX without end record, any name") << "cut" << hex.left(19) + "\n\n"
                                                      << "tr_err_noendrecord" << 1;
    QTest::newRow("HEX with a bad checksum")
        << "bad.hex" << QByteArray(":03000000010203F8\n:00000001FF\n") << "tr_err_hexcorrupt" << 1;
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    QTest::newRow(".hex that is not HEX")
        << "blink.hex" << QByteArray("\x0C\x94\x34\x00", 4) << "tr_err_hexcorrupt" << 1;
    QTest::newRow("S-record with a bad checksum")
        << "blink.srec" << QByteArray("S00600004844521B\nS1060000010203F4\nS9030000FC\n")
        << "tr_err_sreccorrupt" << 2;
    QTest::newRow("S-records cut short")
        << "blink.s19" << QByteArray("S00600004844521B\nS1060000010203F3\n") << "tr_err_noendrecord" << 2;
    // The S5 record has a valid checksum but counts 2 data records where the file has one.
    QTest::newRow("S-record count that disagrees")
        << "image" << QByteArray("S1060000010203F3\nS5030002FA\n") << "tr_err_sreccorrupt" << 2;
    QTest::newRow(".srec that is not S-records")
        << "notes.srec" << QByteArray("hello\n") << "tr_err_sreccorrupt" << 1;
    // 40 bytes are fewer than the 52 of the file header, while the 0x100 of the next row get past
    // it and cut the contents.
    QTest::newRow("ELF cut inside its file header")
        << "blink.elf" << fixture("blink_t85.elf").left(40) << "tr_err_elfmalformed" << 0;
    QTest::newRow("ELF cut inside its segments")
        << "blink.elf" << fixture("blink_t85.elf").left(0x100) << "tr_err_elfmalformed" << 0;
    // Field 28 is the offset of the program header table. Adding a 32-byte header to 0xFFFFFFF0
    // wraps to 0x10 in 32 bits, so a bounds check on a 32-bit sum would let it through.
    QTest::newRow("ELF program headers beyond the file")
        << "blink" << patchedElf(-1, 28, 0xFFFFFFF0) << "tr_err_elfmalformed" << 0;
    QTest::newRow("ELF segment offset beyond the file")
        << "blink" << patchedElf(0, 4, 0xFFFFFF00) << "tr_err_elfmalformed" << 0;
    // Field 16 is the segment's size in the file, set to the largest signed 32-bit value; any
    // offset added to it overflows an int.
    QTest::newRow("ELF segment size beyond the file")
        << "blink" << patchedElf(0, 16, 0x7FFFFFFF) << "tr_err_elfmalformed" << 0;
    // Field 12 is the physical address, which decides the memory. AVR tools place RAM from
    // 0x800000, so this value is outside what can be programmed, while 0x7FFF00 in the next row
    // still counts as flash but is too high.
    QTest::newRow("ELF data at a RAM address")
        << "blink" << patchedElf(1, 12, 0x800060) << "tr_err_elfoutside" << 0;
    QTest::newRow("ELF flash beyond the capacity")
        << "blink" << patchedElf(0, 12, 0x7FFF00) << "tr_err_filetoolarge" << 0;
    QByteArray x86 = fixture("blink_t85.elf");
    // Byte 18 is the low byte of the ELF machine field, and 3 is the number for Intel 80386.
    x86[18] = 3;
    QTest::newRow("ELF for another machine") << "a.out" << x86 << "tr_err_elfforeign" << 0;
}

void TestImageLoad::refused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(int, line);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, content);
    const ImageLoad load = loadImageFile(path);
    const QString message = imageLoadError(load, path);
    QString expected = QCoreApplication::translate("Messages", qPrintable(key));
    // translate() returns the key itself when it finds no translation, so this catches a missing
    // text before it is used as the expectation.
    QVERIFY(expected != key);
    // With a line, %1 is filled in and the whole text must lead the message. Without one, only the
    // words before %1 are compared, or the entire text if it has no %1, since left(-1) returns
    // everything.
    expected = line > 0 ? expected.arg(line) : expected.left(expected.indexOf(QLatin1String("%1")));
    QVERIFY2(message.startsWith(expected) && message.endsWith(path), qPrintable(message));
    // A refused file may be Loaded only when it has no data, which is the empty file's case.
    QVERIFY(load.status != ImageLoad::Loaded || load.data.isEmpty());
}

void TestImageLoad::elf_data()
{
    QTest::addColumn<QString>("elf");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("fuses");
    QTest::addColumn<QString>("signature");

    QTest::newRow("ATtiny85") << "blink_t85.elf"
                              << "blink_t85.hex" << QByteArray::fromHex("62DFFF") << "1E930B";
    QTest::newRow("ATmega328P") << "blink_m328p.elf"
                                << "blink_m328p.hex" << QByteArray::fromHex("FFDEFD") << "1E950F";
}

void TestImageLoad::elf()
{
    QFETCH(QString, elf);
    QFETCH(QString, hex);
    // Recognised by its magic, whatever the name.
    QTemporaryDir dir;
    const ImageLoad load =
        loadImageFile(writeFile(dir, QStringLiteral("firmware.bin"), fixture(qPrintable(elf))));
    QCOMPARE(load.status, ImageLoad::Loaded);
    // The flash is what avr-objcopy makes of .text and .data.
    QCOMPARE(load.data, hexImage(qPrintable(hex)));
    // One stretch from address 0 over the full size: .text and .data lie in flash without a gap.
    QCOMPARE(load.named, (MemoryStretches{{0, load.data.size()}}));
    QCOMPARE(load.eeprom.bytes, QByteArray::fromHex("0A203040"));
    QTEST(load.fuses, "fuses");
    QCOMPARE(load.lock, QByteArray::fromHex("FC"));
    QTEST(load.signatureText(), "signature");
}

void TestImageLoad::srecordsAsSrecCatWritesThem_data()
{
    // S1, S2 and S3 records carry addresses of 2, 3 and 4 bytes; the same table must load alike
    // from each.
    QTest::addColumn<QString>("addressLength");
    QTest::newRow("S1") << "2";
    QTest::newRow("S2") << "3";
    QTest::newRow("S3") << "4";
}

void TestImageLoad::srecordsAsSrecCatWritesThem()
{
    if (!SrecOracle::available())
        QSKIP("srec_cat cannot be started here");
    QFETCH(QString, addressLength);
    QTemporaryDir dir;
    const QString srec = dir.filePath(QStringLiteral("table.s19"));
    QProcess process;
    process.start(QStringLiteral("srec_cat"),
                  {QStringLiteral(KIPLO_FIXTURES "/table.hex"), QStringLiteral("-Intel"),
                   QStringLiteral("-o"), srec, QStringLiteral("-Motorola"),
                   QStringLiteral("-Address_Length=") + addressLength});
    // waitForFinished also returns false if the program did not start, and the exit code is read
    // only once it has finished.
    QVERIFY2(process.waitForFinished(60000) && process.exitCode() == 0,
             process.readAllStandardError().constData());
    const ImageLoad load = loadImageFile(srec);
    QCOMPARE(load.status, ImageLoad::Loaded);
    QCOMPARE(load.data, hexImage("table.hex"));
}

QTEST_GUILESS_MAIN(TestImageLoad)
#include "tst_imageload.moc"
