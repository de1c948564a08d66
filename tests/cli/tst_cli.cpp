// SPDX-License-Identifier: GPL-3.0-or-later
#include "clioptions.h"
#include "hexreader.h"
#include "hexrecord.h"
#include "portlist.h"
#include "randomimage.h"
#include "runcli.h"
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

QString text(const char *key)
{
    // The words both faces share, or kiplo-cli's own.
    const QString shared = QCoreApplication::translate("Messages", key);
    return shared != QLatin1String(key) ? shared : QCoreApplication::translate("CliSession", key);
}

// kiplo-cli's option texts, and Qt's parser's, as the tool prints them.
QString optionText(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

CliRun cli(const QStringList &args, QByteArray input = QByteArray())
{
    QBuffer in(&input);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CliRun run;
    run.code = runCli(QStringList{QStringLiteral("kiplo-cli")} + args, &in, &out, &err);
    run.out = QString::fromUtf8(out.data());
    run.err = QString::fromUtf8(err.data());
    return run;
}

std::vector<uint8_t> bytesOf(const QByteArray &image)
{
    return std::vector<uint8_t>(image.begin(), image.end());
}

QByteArray memoryOf(const std::vector<uint8_t> &memory, int size)
{
    return QByteArray(reinterpret_cast<const char *>(memory.data()), size);
}

// --method, and --stk500 for a board: a row's method is "async", "spi",
// "stk500" (the boot loader) or "stk500 isp".
QStringList methodArgs(const QString &method)
{
    const QStringList words = method.split(' ');
    QStringList args{"--method", words.first()};
    if (words.size() > 1)
        args << (words.first() == "stk500" ? "--stk500" : "--variant") << words.at(1);
    return args;
}

// Board times short enough for whole memories in a test.
void quickBoard(Simulator *sim)
{
    using namespace std::chrono_literals;
    Simulator::BoardTimes times;
    times.startDelay = 20ms;
    times.pageWrite = 1ms;
    times.eepromByte = 100us;
    times.spiInstruction = 20us;
    times.programEnableDelay = 5ms;
    times.commitDelay = 1ms;
    times.programmerInstruction = 1us;
    times.chipPageWrite = 100us;
    sim->setBoardTimes(times);
}

QJsonObject jsonOf(const CliRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

#ifdef Q_OS_UNIX
// The line that an interrupted write of flash pages first..last of pages
// ends with, as a pattern capturing the three numbers by those names (the
// interrupt tests send SIGINT).
QRegularExpression interruptedFlashLine()
{
    // escape() puts a backslash before each '%'.
    QString pattern = QRegularExpression::escape(text("tr_msg_interrupted_flash"));
    pattern.replace(QLatin1String("\\%1"), QLatin1String("(?<first>\\d+)"));
    pattern.replace(QLatin1String("\\%2"), QLatin1String("(?<last>\\d+)"));
    pattern.replace(QLatin1String("\\%3"), QLatin1String("(?<pages>\\d+)"));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::MultilineOption);
}
#endif

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void usage_data();
    void usage();
    void version_data();
    void version();
    void info_data();
    void info();
    void slowLineThroughBufferedAdapter_data();
    void slowLineThroughBufferedAdapter();
    void settingsFileGivesDefaults();
    void writeAndVerify_data();
    void writeAndVerify();
    void writeWithEepromAndVerify();
    void updiCommands_data();
    void updiCommands();
    void eepromInBothMethods_data();
    void eepromInBothMethods();
    void imageRefused_data();
    void imageRefused();
    void elfWritesFlashAndEepromAndShowsFuses();
    void elfForAnotherChipRefused();
    void readFormatsRoundTrip_data();
    void readFormatsRoundTrip();
    void readRefusesUnwritableFileFirst();
    void verifyMismatchNamesFirstDifference();
    void verifyOnly();
    void verificationReadsWhatItCompares_data();
    void verificationReadsWhatItCompares();
    void sparseHexSendsOnlyItsPages();
    void systemReasonOfPortFailure();
    void unknownSignature();
    void silentChip_data();
    void silentChip();
    void infoRefusesAnotherChip();
    void stk500VariantMismatch_data();
    void stk500VariantMismatch();
    void read_data();
    void read();
    void readKeepsFileWhenPortVanishes();
    void fusesRead_data();
    void fusesRead();
    void fusesWrite_data();
    void fusesWrite();
    void fusesWriteByName_data();
    void fusesWriteByName();
    void reset_data();
    void reset();
    void methodRefusals_data();
    void methodRefusals();
    void boardRates_data();
    void boardRates();
    void runEchoesScriptedInput();
    void runThroughTheBootLoader();
    void runOnBoardWithoutResetLines();
    void portsListsTheOfferedNames();
    void defaultPort_data();
    void defaultPort();
    void simulatedPortsAreBoardsOfTheirOwn();
    void verboseShowsTheLine();
    void devicesListsTheCatalogue();
    void manyBoardsAtOnce();
    void fusesWriteTakesTheChipsBytes();
    void lockBitsAskAndBlockReads();
    void eraseSaysWhatItErased_data();
    void eraseSaysWhatItErased();
    void runStartsTargetFromReset();
    void programExitCodes();
    void programRunStopsOnInterrupt();
    void interruptedWriteReleasesTheChip_data();
    void interruptedWriteReleasesTheChip();
    void interruptedReadKeepsTheFile();
    void programWriteStopsOnInterrupt();
    void languageChoice_data();
    void languageChoice();
    void englishRun();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir dir;
};

void TestCli::initTestCase()
{
    QVERIFY(dir.isValid());
    // A system without a language of its own: kiplo-cli speaks Japanese
    // unless a test asks otherwise.
    qputenv("LC_ALL", "C.UTF-8");
    // Installs the catalogue so that text() below gives what the tool prints.
    cli({QStringLiteral("--help")});
}

void TestCli::init()
{
    for (const std::string &name : Simulator::chipNames())
        Simulator::get(name)->factoryReset();
}

QString TestCli::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const char *cli = "CliOptions";
    QTest::newRow("no command") << QStringList{"--port", "SIM"} << optionText(cli, "no command given");
    QTest::newRow("unknown command") << QStringList{"format"}
                                     << optionText(cli, "unknown command: %1").arg("format");
    QTest::newRow("unknown option") << QStringList{"--speed", "9600", "info"}
                                    << optionText("QCommandLineParser", "Unknown option '%1'.").arg("speed");
    QTest::newRow("bad method") << QStringList{"--method", "usb", "info"}
                                << optionText(cli, "--method takes %1 or %2, not %3")
                                       .arg("async, spi, stk500, stk500v2", "updi", "usb");
    QTest::newRow("bad variant") << QStringList{"--method", "stk500v2", "--variant", "isp", "info"}
                                 << optionText(cli, "--variant takes %1 with --method %2, not %3")
                                        .arg("bootloader" + optionText(cli, " or ") + "programmer",
                                             "stk500v2", "isp");
    QTest::newRow("bad board") << QStringList{"--method", "stk500", "--stk500", "uno", "info"}
                               << optionText(cli, "--stk500 takes %1, not %2")
                                      .arg("bootloader" + optionText(cli, " or ") + "isp", "uno");
    QTest::newRow("board without its method") << QStringList{"--method", "spi", "--stk500", "isp", "info"}
                                              << optionText(cli, "--stk500 belongs to --method stk500");
    QTest::newRow("bad baud") << QStringList{"--baud", "fast", "info"}
                              << optionText(cli, "--baud takes a positive number");
    const QString delay = optionText(cli, "--spi-delay takes %1 to %2 microseconds").arg(0).arg(10000);
    QTest::newRow("spi delay above the top") << QStringList{"--spi-delay", "10001", "info"} << delay;
    QTest::newRow("negative spi delay") << QStringList{"--spi-delay", "-1", "info"} << delay;
    QTest::newRow("spi delay not a number") << QStringList{"--spi-delay", "slow", "info"} << delay;
    QTest::newRow("write without file")
        << QStringList{"write"} << optionText(cli, "wrong number of arguments for %1").arg("write");
    QTest::newRow("read what") << QStringList{"read", "fuses", "x.hex"}
                               << optionText(cli, "read takes flash or eeprom, not %1").arg("fuses");
    QTest::newRow("fuse not hex") << QStringList{"fuses", "write", "62", "zz", "ff"}
                                  << optionText(cli, "not a hex byte: %1").arg("zz");
    QTest::newRow("fuse over a byte") << QStringList{"fuses", "write", "0x162", "df", "ff"}
                                      << optionText(cli, "not a hex byte: %1").arg("0x162");
    QTest::newRow("fuse names, then a bare byte")
        << QStringList{"fuses", "write", "LOW=0x62", "df"} << optionText(cli, "not NAME=BYTE: %1").arg("df");
    QTest::newRow("fuse name without a byte") << QStringList{"fuses", "write", "LOW=0x162"}
                                              << optionText(cli, "not NAME=BYTE: %1").arg("LOW=0x162");
    QTest::newRow("four bare bytes") << QStringList{"fuses", "write", "62", "df", "ff", "ff"}
                                     << optionText(cli, "use: fuses read | fuses write LOW [HIGH [EXT]]");
    QTest::newRow("fuses without bytes")
        << QStringList{"fuses", "write"} << optionText(cli, "use: fuses read | fuses write LOW [HIGH [EXT]]");
    QTest::newRow("lock without byte")
        << QStringList{"lock", "write"} << optionText(cli, "use: lock read | lock write BYTE");
    QTest::newRow("one port for a read")
        << QStringList{"--ports", "SIM,SIM:ATmega88", "read", "flash", "x.hex"}
        << QCoreApplication::translate("CliOptions", "%1 takes one port").arg("read");
    QTest::newRow("lock byte not hex")
        << QStringList{"lock", "write", "zz"} << optionText(cli, "not a hex byte: %1").arg("zz");
    QTest::newRow("eeprom on read") << QStringList{"--eeprom", "e.hex", "read", "flash", "x.hex"}
                                    << optionText(cli, "--eeprom belongs to write and verify");
    QTest::newRow("verify on read") << QStringList{"--verify", "read", "flash", "x.hex"}
                                    << optionText(cli, "--verify belongs to write");
    QTest::newRow("json on run")
        << QStringList{"--json", "run"}
        << optionText(cli, "--json cannot be used with run: standard output carries the target's text");
    QTest::newRow("missing ini")
        << QStringList{"--ini", "/nonexistent/kiplo.ini", "info"}
        << optionText(cli, "settings file not found: %1").arg("/nonexistent/kiplo.ini");
    QTest::newRow("unknown device") << QStringList{"--port", "SIM", "--device", "ATmega9999", "info"}
                                    << optionText("CliSession", "unknown device: %1").arg("ATmega9999");
    QTest::newRow("unknown language")
        << QStringList{"--lang", "fr", "info"} << optionText(cli, "--lang takes ja or en, not %1").arg("fr");
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun run = cli(args);
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.startsWith(message + "\n"), qPrintable(run.err));
    QVERIFY(Simulator::get("ATmega328P")->writtenBytes().empty());
}

void TestCli::version_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("licence");
    const QString japanese =
        "ライセンス GPL-3.0-or-later: GNU GPL バージョン3以降 <https://gnu.org/licenses/gpl.html>.";
    QTest::newRow("alone") << QStringList{"--version"} << japanese;
    QTest::newRow("before a command") << QStringList{"--version", "--port", "SIM", "info"} << japanese;
    QTest::newRow("in English") << QStringList{"--lang", "en", "--version"}
                                << "License GPL-3.0-or-later: GNU GPL version 3 or later "
                                   "<https://gnu.org/licenses/gpl.html>.";
}

// The version and the licence in the GNU form, as the window's program
// prints them, and nothing is sent.
void TestCli::version()
{
    QFETCH(QStringList, args);
    QFETCH(QString, licence);
    const CliRun run = cli(args);
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("KIPLO 1.1.1.0"));
    QVERIFY2(lines.value(1).startsWith("Copyright (C) "), qPrintable(run.out));
    QCOMPARE(lines.value(2), licence);
    QVERIFY2(lines.size() == 6 && lines.last().isEmpty(), qPrintable(run.out));
    QCOMPARE(run.err, QString());
    QVERIFY(Simulator::get("ATmega328P")->writtenBytes().empty());
}

void TestCli::info_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("geometry");
    QTest::newRow("async ATmega328P") << "async"
                                      << "SIM"
                                      << "ATmega328P"
                                      << "FlashROM:128bytes * 256pages EEPROM:1024bytes";
    QTest::newRow("spi ATmega328P") << "spi"
                                    << "SIM"
                                    << "ATmega328P"
                                    << "FlashROM:128bytes * 256pages EEPROM:1024bytes";
    // The catalogue gives this one its base's geometry.
    QTest::newRow("async ATmega88PA") << "async"
                                      << "SIM:ATmega88PA"
                                      << "ATmega88PA"
                                      << "FlashROM:64bytes * 128pages EEPROM:512bytes";
    QTest::newRow("spi ATtiny2313") << "spi"
                                    << "SIM:ATtiny2313"
                                    << "ATtiny2313"
                                    << "FlashROM:32bytes * 64pages EEPROM:128bytes";
    QTest::newRow("stk500 boot loader ATmega328P") << "stk500"
                                                   << "SIM"
                                                   << "ATmega328P"
                                                   << "FlashROM:128bytes * 256pages EEPROM:1024bytes";
    QTest::newRow("stk500 isp sketch ATmega88") << "stk500 isp"
                                                << "SIM:ATmega88"
                                                << "ATmega88"
                                                << "FlashROM:64bytes * 128pages EEPROM:512bytes";
}

void TestCli::info()
{
    QFETCH(QString, method);
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(QString, geometry);
    const CliRun run = cli(QStringList{"--port", port, "--spi-delay", "0", "info"} + methodArgs(method));
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    const QString signature = QString::fromStdString([&] {
        const auto s = Simulator::get(device.toStdString())->signature();
        char hex[7];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", s[0], s[1], s[2]);
        return std::string(hex);
    }());
    QStringList expected;
    if (method == "async")
        expected << "Bridge version:3";
    expected << text("tr_msg_target_signature") + signature;
    // The factory calibration bytes: as many as the chip has, where the
    // method reaches the chip's instructions (a boot loader does not).
    if (method != "stk500") {
        const int calibration = device == "ATtiny2313" ? 2 : 1;
        QVERIFY(lines.size() > expected.size());
        QVERIFY(lines.at(expected.size()).startsWith(text("tr_msg_calibration").arg(QString())));
        QCOMPARE(lines.at(expected.size()).split(' ').size() - 1, calibration);
        expected << lines.at(expected.size());
    }
    expected << device << geometry;
    QCOMPARE(lines, expected);

    const CliRun json =
        cli(QStringList{"--port", port, "--spi-delay", "0", "--json", "info"} + methodArgs(method));
    const QJsonObject report = jsonOf(json);
    QCOMPARE(report.value("ok").toBool(), true);
    QCOMPARE(report.value("device").toString(), device);
    QCOMPARE(report.value("signature").toString(), signature);
    QCOMPARE(report.value("method").toString(), method.section(' ', 0, 0));
    const QString variant = method == "stk500" ? "bootloader" : method.section(' ', 1);
    QCOMPARE(report.value("variant").toString(), variant);
    QCOMPARE(report.contains("bridgeVersion"), method == "async");
}

void TestCli::slowLineThroughBufferedAdapter_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("14400") << 14400;
    QTest::newRow("1800") << 1800;
}

void TestCli::slowLineThroughBufferedAdapter()
{
    // The two slower rates the settings offer, through a USB adapter that
    // takes each block at once and sends it at the line rate.
    QFETCH(int, rate);
    Simulator *sim = Simulator::get("ATtiny2313");
    sim->setLineRate(rate, Simulator::Adapter::Buffered);
    const auto normalRate = qScopeGuard([sim] { sim->setLineRate(0); });
    CliRun run = cli({"--port", "SIM:ATtiny2313", "--baud", QString::number(rate), "info"});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("Bridge version:3\n"), qPrintable(run.out + run.err));
    const QString path = writeFile("small.bin", randomImage(40, 8));
    run = cli(
        {"--port", "SIM:ATtiny2313", "--baud", QString::number(rate), "--quiet", "write", path, "--verify"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, text("tr_msg_verify_success") + path + "\n");
}

void TestCli::settingsFileGivesDefaults()
{
    const QString ini = writeFile("kiplo.ini", "[config]\ncomport=SIM:ATtiny2313\nsynchmode=2\nspidelay=0\n");
    const CliRun run = cli({"--ini", ini, "--json", "info"});
    QCOMPARE(run.code, 0);
    QJsonObject report = jsonOf(run);
    QCOMPARE(report.value("port").toString(), QString("SIM:ATtiny2313"));
    QCOMPARE(report.value("method").toString(), QString("spi"));
    QCOMPARE(report.value("device").toString(), QString("ATtiny2313"));

    // Options override the file.
    report = jsonOf(cli({"--ini", ini, "--json", "--port", "SIM", "--method", "async", "info"}));
    QCOMPARE(report.value("device").toString(), QString("ATmega328P"));
    QCOMPARE(report.value("method").toString(), QString("async"));
    QCOMPARE(cli({"--ini", ini, "--spi-delay", "10000", "ports"}).code, 0);

    // A stored delay out of bounds is brought to the bound with one line,
    // even with --quiet.
    const QString far = writeFile("far.ini", "[config]\ncomport=SIM\nspidelay=99999999\n");
    const CliRun clamped = cli({"--ini", far, "--quiet", "info"});
    QCOMPARE(clamped.code, 0);
    QCOMPARE(clamped.err, QCoreApplication::translate("ConfigStore", "tr_warn_spidelay")
                                  .arg(99999999)
                                  .arg(0)
                                  .arg(10000)
                                  .arg(10000) +
                              "\n");
}

void TestCli::writeAndVerify_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("image");
    QTest::newRow("async raw, part page") << "async"
                                          << "ATmega328P"
                                          << "raw";
    QTest::newRow("spi raw, part page") << "spi"
                                        << "ATtiny2313"
                                        << "raw";
    QTest::newRow("async hex") << "async"
                               << "ATmega328P"
                               << "hex";
    QTest::newRow("spi hex") << "spi"
                             << "ATmega328P"
                             << "hex";
    QTest::newRow("stk500 boot loader hex") << "stk500"
                                            << "ATmega328P"
                                            << "hex";
    QTest::newRow("stk500 boot loader 32 KiB") << "stk500"
                                               << "ATmega328P"
                                               << "32 KiB";
    QTest::newRow("stk500 isp sketch hex") << "stk500 isp"
                                           << "ATmega328P"
                                           << "hex";
    QTest::newRow("stk500 isp sketch 32 KiB") << "stk500 isp"
                                              << "ATmega328P"
                                              << "32 KiB";
    QTest::newRow("stk500v2 Mega boot loader 32 KiB") << "stk500v2"
                                                      << "ATmega2560"
                                                      << "32 KiB";
    QTest::newRow("stk500v2 Mega boot loader past 128 KiB") << "stk500v2"
                                                            << "ATmega2560"
                                                            << "132 KiB";
    QTest::newRow("stk500v2 programmer past 128 KiB") << "stk500v2 programmer"
                                                      << "ATmega2560"
                                                      << "132 KiB";
    QTest::newRow("stk500v2 programmer hex") << "stk500v2 programmer"
                                             << "ATmega2560"
                                             << "hex";
}

void TestCli::writeAndVerify()
{
    QFETCH(QString, method);
    QFETCH(QString, chip);
    QFETCH(QString, image);
    Simulator *sim = Simulator::get(chip.toStdString());
    QByteArray bytes;
    QString path;
    if (image != "hex") {
        bytes = randomImage(image == "raw" ? 1000 : image == "32 KiB" ? 32768 : 0x21000, 7);
        path = writeFile("image.bin", bytes);
    } else {
        path = QStringLiteral(KIPLO_SAMPLE_HEX);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray buffer(65536, '\0');
        const int size = parseHex(file.readAll(), reinterpret_cast<unsigned char *>(buffer.data()), 65536);
        QVERIFY(size > 0);
        bytes = buffer.left(size);
    }
    const QByteArray before = randomImage(sim->flashSize(), 3);
    sim->setFlash(bytesOf(before));
    if (method.startsWith("stk500"))
        quickBoard(sim);
    // Only the flash read, as the window does it, is in the way of SPI.
    const CliRun run =
        cli(QStringList{"--port", "SIM:" + chip, "--spi-delay", "0", "write", path, "--verify"} +
            methodArgs(method));
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, text("tr_msg_verify_success") + path + "\n");
    QVERIFY(run.err.contains(text("tr_write_bytes").arg(bytes.size())));
    const QByteArray flash = memoryOf(sim->flash(), sim->flashSize());
    QCOMPARE(flash.left(bytes.size()), bytes);
    // The last page padded with 0xFF; the rest erased first, or through a
    // boot loader, which erases only the pages it writes, as it was.
    const int pageSize = sim->flashPageSize();
    const int pagesEnd = (bytes.size() + pageSize - 1) / pageSize * pageSize;
    QCOMPARE(flash.mid(bytes.size(), pagesEnd - bytes.size()),
             QByteArray(pagesEnd - bytes.size(), char(0xFF)));
    const bool bootloader = method == "stk500" || method == "stk500v2";
    QCOMPARE(flash.mid(pagesEnd),
             bootloader ? before.mid(pagesEnd) : QByteArray(sim->flashSize() - pagesEnd, char(0xFF)));
}

void TestCli::writeWithEepromAndVerify()
{
    Simulator *sim = Simulator::get("ATmega88");
    const QByteArray flash = randomImage(3000, 11);
    const QByteArray eeprom = randomImage(100, 12);
    const QString flashPath = writeFile("flash.bin", flash);
    const QString eepromPath = writeFile("eeprom.bin", eeprom);
    const CliRun run = cli({"--port", "SIM:ATmega88", "--quiet", "--json", "write", flashPath, "--eeprom",
                            eepromPath, "--verify"});
    QCOMPARE(run.code, 0);
    QVERIFY(run.err.isEmpty());
    QCOMPARE(memoryOf(sim->flash(), flash.size()), flash);
    QCOMPARE(memoryOf(sim->eeprom(), eeprom.size()), eeprom);
    const QJsonObject verify = jsonOf(run).value("verify").toObject();
    QCOMPARE(verify.value("flash").toObject().value("ok").toBool(), true);
    QCOMPARE(verify.value("eeprom").toObject().value("ok").toBool(), true);
    QCOMPARE(verify.value("eeprom").toObject().value("bytes").toInt(), 100);
}

void TestCli::eepromInBothMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("chip");
    QTest::newRow("spi, EEPROM pages") << "spi"
                                       << "ATmega88";
    QTest::newRow("spi, EEPROM bytes") << "spi"
                                       << "ATmega8";
    QTest::newRow("bridge, EEPROM bytes") << "async"
                                          << "ATmega8";
    QTest::newRow("stk500 boot loader, EEPROM pages") << "stk500"
                                                      << "ATmega88";
    // The boot loader writes EEPROM with its own code: pages whatever the
    // chip's serial programming instructions.
    QTest::newRow("stk500 boot loader, byte-mode chip") << "stk500"
                                                        << "ATmega8";
    QTest::newRow("stk500 isp sketch, EEPROM bytes") << "stk500 isp"
                                                     << "ATmega88";
}

// EEPROM written, verified and read in either method; a chip without EEPROM
// pages over serial programming gets no page instruction, which it would
// ignore.
void TestCli::eepromInBothMethods()
{
    QFETCH(QString, method);
    QFETCH(QString, chip);
    Simulator *sim = Simulator::get(chip.toStdString());
    sim->factoryReset();
    quickBoard(sim);
    const QByteArray flash = randomImage(300, 21);
    const QByteArray eeprom = randomImage(sim->eepromSize(), 22);
    const QString flashPath = writeFile("flash.bin", flash);
    const QString eepromPath = writeFile("eeprom.bin", eeprom);
    const QStringList port =
        QStringList{"--port", "SIM:" + chip, "--spi-delay", "0", "--quiet"} + methodArgs(method);
    CliRun run = cli(port + QStringList{"write", flashPath, "--eeprom", eepromPath, "--verify"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, text("tr_msg_verify_success") + flashPath + "\n" + text("tr_msg_verify_success") +
                          eepromPath + "\n");
    // Through the bridge the simulated chip ignores page instructions as the
    // real one does, so the bytes above would not be there.
    QCOMPARE(memoryOf(sim->eeprom(), sim->eepromSize()), eeprom);
    if (chip == "ATmega8") {
        for (const auto &instruction : sim->spiInstructions())
            QVERIFY(instruction[0] != 0xC1 && instruction[0] != 0xC2);
    }

    const QString out = dir.filePath("eeprom.hex");
    run = cli(port + QStringList{"read", "eeprom", out});
    QCOMPARE(run.code, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray read(sim->eepromSize(), '\0');
    QCOMPARE(parseHex(file.readAll(), reinterpret_cast<unsigned char *>(read.data()), read.size()),
             sim->eepromSize());
    QCOMPARE(read, eeprom);
}

void TestCli::imageRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "refused.hex" << QByteArray() << text("tr_err_fileopen");
    QTest::newRow("empty") << "refused.hex" << QByteArray("") << text("tr_err_imageempty");
    QTest::newRow("hex with bad checksum")
        << "refused.hex" << QByteArray(":0400000001020304F0\n:00000001FF\n")
        << text("tr_err_hexcorrupt").arg(1);
    QTest::newRow("hex above 64 KiB, larger than flash")
        << "refused.hex" << QByteArray(":020000021000EC\n:0400000001020304F2\n:00000001FF\n")
        << text("tr_err_imagetoolarge").arg(0x10004).arg(2048);
    QTest::newRow("hex beyond 256 KiB")
        << "refused.hex" << QByteArray(":020000024000BC\n:0400000001020304F2\n:00000001FF\n")
        << text("tr_err_hextoolarge");
    QTest::newRow("hex cut short") << "refused.hex" << QByteArray(":0400000001020304F2\n")
                                   << text("tr_err_noendrecord").arg(1);
    QTest::newRow("README written as firmware")
        << "README.md" << QByteArray("# KIPLO\n\nA programming tool.\n") << text("tr_err_textfile");
    QTest::newRow("text under a HEX name")
        << "refused.hex" << QByteArray("# KIPLO\n") << text("tr_err_hexcorrupt").arg(1);
    QTest::newRow("larger than flash")
        << "refused.bin" << randomImage(2049, 5) << text("tr_err_imagetoolarge").arg(2049).arg(2048);
}

void TestCli::imageRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!content.isNull())
        QVERIFY(!writeFile(name, content).isEmpty());
    Simulator *sim = Simulator::get("ATtiny2313");
    const CliRun run = cli({"--port", "SIM:ATtiny2313", "--quiet", "write", path});
    QCOMPARE(run.code, 1);
    // A file that cannot be opened says why in the system's words.
    QFile missing(path);
    const QString reason = content.isNull() && !missing.open(QIODevice::ReadOnly)
                               ? QStringLiteral(" (%1)").arg(missing.errorString())
                               : QString();
    QVERIFY2(run.err.endsWith(message + path + reason + "\n"), qPrintable(run.err));
    // Nothing erased, nothing written.
    QCOMPARE(memoryOf(sim->flash(), sim->flashSize()), QByteArray(sim->flashSize(), char(0xFF)));
}

void TestCli::elfWritesFlashAndEepromAndShowsFuses()
{
    Simulator *sim = Simulator::get("ATtiny85");
    const std::array<uint8_t, 3> fuses = sim->fuses();
    const QString elf = QStringLiteral(KIPLO_FIXTURES "/blink_t85.elf");
    const CliRun run = cli({"--port", "SIM:ATtiny85", "write", elf, "--verify"});
    QCOMPARE(run.code, 0);
    // The flash is what avr-objcopy makes of the ELF's .text and .data.
    QFile hex(QStringLiteral(KIPLO_FIXTURES "/blink_t85.hex"));
    QVERIFY(hex.open(QIODevice::ReadOnly));
    QByteArray expected(65536, '\0');
    expected.truncate(parseHex(hex.readAll(), reinterpret_cast<unsigned char *>(expected.data()), 65536));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(memoryOf(sim->flash(), expected.size()), expected);
    QCOMPARE(memoryOf(sim->eeprom(), 4), QByteArray::fromHex("0A203040"));
    QCOMPARE(run.out,
             text("tr_msg_verify_success") + elf + "\n" + text("tr_msg_verify_success") + elf + "\n");
    QVERIFY(run.err.contains(text("tr_msg_fileeeprom").arg(4)));
    // Fuse values and the lock byte are shown with the command, never written.
    QVERIFY2(run.err.contains(text("tr_msg_filefuses").arg("LOW=0x62 HIGH=0xDF EXT=0xFF", "0x62 0xDF 0xFF")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(text("tr_msg_filelock").arg("0xFC")));
    QCOMPARE(sim->fuses(), fuses);

    // An EEPROM file named beside it wins, and the line says so.
    const QString eeprom = QStringLiteral(KIPLO_FIXTURES "/blink_eeprom.hex");
    const CliRun both = cli({"--port", "SIM:ATtiny85", "write", elf, "--eeprom", eeprom});
    QCOMPARE(both.code, 0);
    QVERIFY(both.err.contains(text("tr_msg_fileeeprom_other").arg(4).arg(eeprom)));
    QCOMPARE(memoryOf(sim->eeprom(), 9), QByteArray::fromHex("123456789ABCDEF001"));
}

void TestCli::elfForAnotherChipRefused()
{
    Simulator *sim = Simulator::get("ATmega328P");
    const QString elf = QStringLiteral(KIPLO_FIXTURES "/blink_t85.elf");
    const CliRun run = cli({"--port", "SIM:ATmega328P", "--quiet", "write", elf});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, text("tr_err_filesignature").arg("1E930B", "ATmega328P", "1E950F") + elf + "\n");
    // Refused before anything is erased.
    QCOMPARE(memoryOf(sim->flash(), sim->flashSize()), QByteArray(sim->flashSize(), char(0xFF)));
}

void TestCli::readFormatsRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("hex") << "hex" << QByteArray(":020000020000FC\n");
    QTest::newRow("bin") << "bin" << QByteArray();
    QTest::newRow("srec") << "srec" << QByteArray("S0");
}

void TestCli::readFormatsRoundTrip()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, begins);
    Simulator *sim = Simulator::get("ATtiny85");
    const QByteArray content = randomImage(sim->flashSize(), 23);
    sim->setFlash(bytesOf(content));
    const QString path = dir.filePath("read." + format);
    const CliRun read = cli({"--port", "SIM:ATtiny85", "--quiet", "read", "flash", path, "--format", format});
    QCOMPARE(read.code, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(saved.startsWith(begins));
    if (format == "bin")
        QCOMPARE(saved, content);
    // What was saved reads back as the memory it came from.
    const CliRun verify = cli({"--port", "SIM:ATtiny85", "--quiet", "verify", path});
    QCOMPARE(verify.code, 0);
}

void TestCli::readRefusesUnwritableFileFirst()
{
    const QString path = dir.filePath("no-such-folder/out.hex");
    const CliRun run = cli({"--port", "SIM:ATtiny85", "read", "flash", path});
    QCOMPARE(run.code, 1);
    // The reason is the system's; the chip is not read.
    QVERIFY2(run.err.contains(text("tr_err_fileopen") + path + " ("), qPrintable(run.err));
    QVERIFY(!run.err.contains(text("tr_msg_startreadflash")));
    const CliRun usage = cli({"--port", "SIM:ATtiny85", "read", "flash", path, "--format", "elf"});
    QCOMPARE(usage.code, 2);
}

void TestCli::verifyMismatchNamesFirstDifference()
{
    Simulator *sim = Simulator::get("ATmega328P");
    const QByteArray image = randomImage(4096, 9);
    const QString path = writeFile("image.bin", image);
    const int address = 0x123;
    const uint8_t corrupt = uint8_t(~image.at(address));
    sim->corruptFlashWrite(address, corrupt);
    const CliRun run = cli({"--port", "SIM", "--json", "write", path, "--verify"});
    QCOMPARE(run.code, 1);
    const QString expectedLine = text("tr_msg_verify_failed") + path + ' ' +
                                 text("tr_msg_verify_mismatch")
                                     .arg("0123", QString::asprintf("%02X", corrupt),
                                          QString::asprintf("%02X", quint8(image.at(address))))
                                     .arg(1);
    QVERIFY2(run.err.contains(expectedLine + "\n"), qPrintable(run.err));
    const QJsonObject report = jsonOf(run);
    QCOMPARE(report.value("ok").toBool(), false);
    QCOMPARE(report.value("exitCode").toInt(), 1);
    QCOMPARE(report.value("error").toString(), expectedLine);
    const QJsonObject flash = report.value("verify").toObject().value("flash").toObject();
    QCOMPARE(flash.value("ok").toBool(), false);
    QCOMPARE(flash.value("firstAddress").toInt(), address);
    QCOMPARE(flash.value("read").toInt(), int(corrupt));
    QCOMPARE(flash.value("expected").toInt(), int(quint8(image.at(address))));
    QCOMPARE(flash.value("differences").toInt(), 1);
}

void TestCli::verifyOnly()
{
    Simulator *sim = Simulator::get("ATmega328P");
    const QByteArray image = randomImage(500, 4);
    const QString path = writeFile("image.bin", image);
    sim->setFlash(bytesOf(image));
    sim->clearLog();
    CliRun run = cli({"--port", "SIM", "verify", path});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, text("tr_msg_verify_success") + path + "\n");
    // Read and compare only: no Chip Erase went out.
    const std::vector<uint8_t> sent = sim->writtenBytes();
    const std::vector<uint8_t> erase = {0xAC, 0x80, 0x00, 0x00};
    QVERIFY(std::search(sent.begin(), sent.end(), erase.begin(), erase.end()) == sent.end());

    QByteArray changed = image;
    changed[10] = char(changed[10] ^ 0x01);
    changed[400] = char(changed[400] ^ 0x80);
    sim->setFlash(bytesOf(changed));
    run = cli({"--port", "SIM", "verify", path});
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains(text("tr_msg_verify_mismatch")
                                 .arg("000A", QString::asprintf("%02X", quint8(changed[10])),
                                      QString::asprintf("%02X", quint8(image[10])))
                                 .arg(2)));
}

// A program at the bottom, a table in the middle and a boot block at the top:
// what the records do not name is erased, not programmed as zeros, so only
// their pages travel and the rest of the chip reads blank.
void TestCli::sparseHexSendsOnlyItsPages()
{
    Simulator *sim = Simulator::get("ATmega328P");
    sim->setFlash(bytesOf(randomImage(sim->flashSize(), 31)));
    // Data bytes below 0x80: no page byte can pass for a command frame.
    QByteArray program(256, Qt::Uninitialized);
    for (int i = 0; i < program.size(); ++i)
        program[i] = char(1 + i % 0x7F);
    QByteArray hex;
    for (int i = 0; i < program.size(); i += 16)
        hex += hexRecord(i, program.mid(i, 16));
    hex += hexRecord(0x3000, "\x11\x22") + hexRecord(0x7E00, program.left(16)) + ":00000001FF\n";
    const QString path = writeFile("sparse.hex", hex);
    sim->clearLog();
    const CliRun run = cli({"--port", "SIM", "--quiet", "write", path, "--verify"});
    QCOMPARE(run.code, 0);

    QByteArray expected(sim->flashSize(), char(0xFF));
    expected.replace(0, program.size(), program);
    expected.replace(0x3000, 2, "\x11\x22");
    expected.replace(0x7E00, 16, program.left(16));
    QCOMPARE(memoryOf(sim->flash(), sim->flashSize()), expected);
    const std::vector<uint8_t> written = sim->writtenBytes();
    int pages = 0;
    for (size_t i = 0; i + 4 <= written.size(); i += 4)
        pages += written[i] == 0xFF && written[i + 1] == 0xC0 && written[i + 2] == 0 && written[i + 3] == 0;
    QCOMPARE(pages, 2 + 1 + 1);
}

void TestCli::verificationReadsWhatItCompares_data()
{
    QTest::addColumn<bool>("writeFirst");
    QTest::addColumn<int>("blocks");
    // A program of 2 KiB and a boot block of 512 bytes at the top of 32 KiB:
    // a write sends their pages only, and its verification reads their blocks.
    QTest::newRow("write --verify") << true << 8 + 2;
    // Without a write the chip may hold anything: every byte of the image.
    QTest::newRow("verify") << false << 128;
}

void TestCli::verificationReadsWhatItCompares()
{
    QFETCH(bool, writeFirst);
    QFETCH(int, blocks);
    Simulator *sim = Simulator::get("ATmega328P");
    QByteArray image(32768, char(0xFF));
    image.replace(0, 2048, randomImage(2048, 12));
    image.replace(32768 - 512, 512, randomImage(512, 13));
    const QString path = writeFile("boot.bin", image);
    if (!writeFirst)
        sim->setFlash(bytesOf(image));
    sim->clearLog();
    const CliRun run = cli(writeFirst ? QStringList{"--port", "SIM", "--quiet", "write", path, "--verify"}
                                      : QStringList{"--port", "SIM", "--quiet", "verify", path});
    QCOMPARE(run.code, 0);
    QCOMPARE(memoryOf(sim->flash(), sim->flashSize()), image);
    const std::vector<uint8_t> sent = sim->writtenBytes();
    int blockReads = 0;
    for (size_t i = 0; i + 4 <= sent.size(); i += 4)
        blockReads += sent[i] == 0xFF && sent[i + 1] == 0xC1;
    QCOMPARE(blockReads, blocks);
}

void TestCli::systemReasonOfPortFailure()
{
    // The system's words tell a missing adapter from a forbidden one.
#ifdef Q_OS_WIN
    // Under the device path that Windows opens.
    const CliRun run = cli({"--port", "COM250", "--json", "info"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(" \\\\.\\COM250 115200bps: "), qPrintable(run.err));
    QVERIFY(jsonOf(run).value("error").toString().contains(" \\\\.\\COM250 115200bps: "));
#else
    const CliRun run = cli({"--port", "/dev/kiplo-no-such-port", "--json", "info"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(" /dev/kiplo-no-such-port 115200bps: No such file or directory\n"),
             qPrintable(run.err));
    QVERIFY(jsonOf(run).value("error").toString().endsWith(": No such file or directory"));
#endif

    // A simulated chip that does not exist is named as the reason, with the ones that do.
    QStringList chips;
    for (const std::string &chip : Simulator::chipNames())
        chips << QString::fromStdString(chip);
    const QString reason = QCoreApplication::translate("ComThread", "tr_err_nosimchip").arg(chips.join(", "));
    const CliRun sim = cli({"--port", "SIM:NoSuchChip", "info"});
    QCOMPARE(sim.code, 1);
    QVERIFY2(sim.err.contains(" SIM:NoSuchChip 115200bps: " + reason + "\n"), qPrintable(sim.err));
}

void TestCli::unknownSignature()
{
    // A real chip that the catalogue does not list.
    const QString path = writeFile("image.bin", QByteArray("\x12\x34", 2));
    const CliRun run = cli({"--port", "SIM:ATmega161", "write", path});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(text("tr_err_target_unknown") + "1E9401\n" +
                              text("tr_err_catalogue_hint").arg("1E9401") + "\n"),
             qPrintable(run.err));
}

// A chip that does not answer (out of its socket: all ones; its reset pin
// disabled: all zeros) is said to be missing, with the wiring to check, in
// every method and command; nothing read from it is given as the chip's.
void TestCli::silentChip_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QStringList>("command");
    const QString image = writeFile("silent.bin", randomImage(300, 8));
    for (const QString method : {"async", "spi", "stk500 isp"}) {
        const QByteArray m = method.toLatin1();
        QTest::newRow(m + ", reset disabled, info") << method << false << QStringList{"info"};
        QTest::newRow(m + ", no chip, fuses read") << method << true << QStringList{"fuses", "read"};
        QTest::newRow(m + ", reset disabled, write") << method << false << QStringList{"write", image};
    }
    QTest::newRow("async, no chip, lock read") << "async" << true << QStringList{"lock", "read"};
    QTest::newRow("spi, no chip, read flash")
        << "spi" << true << QStringList{"read", "flash", dir.filePath("nobody.hex")};
}

void TestCli::silentChip()
{
    QFETCH(QString, method);
    QFETCH(bool, absent);
    QFETCH(QStringList, command);
    Simulator *sim = Simulator::get("ATmega328P");
    quickBoard(sim);
    if (absent)
        sim->setChipAbsent(true);
    else
        sim->setFuses({0x62, 0x59, 0xF9}); // RSTDISBL programmed
    const std::vector<uint8_t> flash = sim->flash();
    const CliRun run = cli(QStringList{"--port", "SIM", "--spi-delay", "0"} + methodArgs(method) + command);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.split('\n').contains(text("tr_err_nochip").arg(absent ? "FFFFFF" : "000000")),
             qPrintable(run.err));
    for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith("Bridge version:") || line.startsWith(text("tr_msg_target_signature")),
                 qPrintable(line));
    QCOMPARE(sim->flash(), flash);
    QVERIFY(!QFile::exists(dir.filePath("nobody.hex")));
}

// --device names the chip expected: info on another one refuses, as write does.
void TestCli::infoRefusesAnotherChip()
{
    const CliRun run = cli({"--port", "SIM", "--device", "ATmega88", "info"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.endsWith(
                 text("tr_err_devicemismatch").arg("ATmega328P", "1E950F", "ATmega88", "1E930A") + "\n"),
             qPrintable(run.err));
    QVERIFY2(!run.out.contains("ATmega88") && !run.out.contains("FlashROM"), qPrintable(run.out));
    QCOMPARE(cli({"--port", "SIM", "--device", "ATmega328P", "--quiet", "info"}).code, 0);
}

// An STK500 board told to be the other variant says which it is, before a
// byte reaches the chip: a boot loader answers every ISP instruction with 00.
void TestCli::stk500VariantMismatch_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("loaderMajor"); // the boot loader's software version
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("message");
    const int loader = int(Simulator::Board::Bootloader);
    const int sketch = int(Simulator::Board::IspSketch);
    const QString image = writeFile("variant.bin", randomImage(300, 9));
    const QString asLoader = QCoreApplication::translate("ComThread", "tr_err_stk500_isbootloader");
    const QString asSketch = QCoreApplication::translate("ComThread", "tr_err_stk500_issketch");
    QTest::newRow("boot loader as the sketch, fuses read")
        << loader << 8 << "stk500 isp" << QStringList{"fuses", "read"} << asLoader;
    QTest::newRow("boot loader as the sketch, write")
        << loader << 8 << "stk500 isp" << QStringList{"write", image} << asLoader;
    // Its version passes for the sketch's: its 00 to an ISP instruction tells.
    QTest::newRow("older boot loader (1.16) as the sketch, fuses read")
        << loader << 1 << "stk500 isp" << QStringList{"fuses", "read"} << asLoader;
    QTest::newRow("sketch as the boot loader, write")
        << sketch << 8 << "stk500" << QStringList{"write", image} << asSketch;
    QTest::newRow("sketch as the boot loader, info")
        << sketch << 8 << "stk500" << QStringList{"info"} << asSketch;
}

void TestCli::stk500VariantMismatch()
{
    QFETCH(int, board);
    QFETCH(int, loaderMajor);
    QFETCH(QString, method);
    QFETCH(QStringList, command);
    QFETCH(QString, message);
    Simulator *sim = Simulator::get("ATmega328P");
    quickBoard(sim);
    sim->plugBoardAlways(Simulator::Board(board));
    sim->setBootloaderVersion(loaderMajor, loaderMajor == 1 ? 16 : 0);
    if (board == int(Simulator::Board::Bootloader)) {
        // Reset by hand (as a port's opening does on most systems): the boot
        // loader listens while the ISP sketch's method, which resets nothing,
        // talks to it.
        Simulator::BoardTimes times = sim->boardTimes();
        times.watchdog = std::chrono::seconds(10);
        sim->setBoardTimes(times);
        std::unique_ptr<SerialLine> line(openSimulatorLine("ATmega328P", Simulator::Board::Bootloader));
        QVERIFY(line && line->setDtr(true) && line->setDtr(false));
    }
    const std::vector<uint8_t> flash = sim->flash();
    const std::array<uint8_t, 3> fuses = sim->fuses();
    const CliRun run = cli(QStringList{"--port", "SIM"} + methodArgs(method) + command);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.split('\n').count(message) == 1, qPrintable(run.err));
    QVERIFY2(run.out.isEmpty() || !run.out.contains("0x00"), qPrintable(run.out));
    QCOMPARE(sim->flash(), flash);
    QCOMPARE(sim->fuses(), fuses);
}

void TestCli::read_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("memory");
    QTest::newRow("async flash") << "async"
                                 << "ATmega328P"
                                 << "flash";
    QTest::newRow("async eeprom") << "async"
                                  << "ATmega328P"
                                  << "eeprom";
    QTest::newRow("spi flash") << "spi"
                               << "ATtiny2313"
                               << "flash";
}

void TestCli::read()
{
    QFETCH(QString, method);
    QFETCH(QString, chip);
    QFETCH(QString, memory);
    Simulator *sim = Simulator::get(chip.toStdString());
    const bool flash = memory == "flash";
    const int size = flash ? sim->flashSize() : sim->eepromSize();
    const QByteArray content = randomImage(size, 21);
    flash ? sim->setFlash(bytesOf(content)) : sim->setEeprom(bytesOf(content));
    // The name's extension does not matter: always Intel HEX.
    const QString path = dir.filePath("read.bin");
    const CliRun run =
        cli(QStringList{"--port", "SIM:" + chip, "--spi-delay", "0", "--json", "read", memory, path} +
            methodArgs(method));
    QCOMPARE(run.code, 0);
    QCOMPARE(jsonOf(run).value("bytes").toInt(), size);
    QByteArray buffer(65536, '\0');
    const int length = readHexFile(QFile::encodeName(path).constData(),
                                   reinterpret_cast<unsigned char *>(buffer.data()), 65536);
    QCOMPARE(length, size);
    QCOMPARE(buffer.left(length), content);
}

void TestCli::readKeepsFileWhenPortVanishes()
{
    QVERIFY(QDir(dir.path()).mkpath("vanish"));
    const QString path = writeFile("vanish/kept.hex", "precious\n");
    Simulator *sim = Simulator::get("ATmega328P");
    sim->vanishAfterWrittenBytes(2000);
    const CliRun run = cli({"--port", "SIM", "--quiet", "read", "flash", path});
    sim->reconnect();
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains(QCoreApplication::translate("ComThread", "tr_ioerr_send")) ||
            run.err.contains(QCoreApplication::translate("ComThread", "tr_ioerr_receive")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious\n"));
    // No temporary file is left behind either.
    QCOMPARE(QDir(dir.filePath("vanish")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.hex"});
}

void TestCli::fusesRead_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("async") << "async";
    QTest::newRow("spi") << "spi";
    QTest::newRow("stk500 isp sketch") << "stk500 isp";
}

void TestCli::fusesRead()
{
    QFETCH(QString, method);
    Simulator::get("ATmega328P")->setFuses({0x62, 0xDF, 0xF9});
    const CliRun run =
        cli(QStringList{"--port", "SIM", "--spi-delay", "0", "fuses", "read"} + methodArgs(method));
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 27);
    QCOMPARE(lines.at(0), text("tr_fuse_low") + " 0x62");
    QCOMPARE(lines.at(1), QString("  bit7 0 クロック分周初期値 (1:1/1, 0:1/8)"));
    QCOMPARE(lines.at(2), QString("  bit6 1 CKOUT (0:PB0にシステムクロックを出力)"));
    QCOMPARE(lines.at(9), text("tr_fuse_high") + " 0xDF");
    QCOMPARE(lines.at(12), QString("  bit5 0 SPIEN (1:ISP禁止, 0:ISP許可) ※Parallel時のみ"));
    QCOMPARE(lines.at(18), text("tr_fuse_extended") + " 0xF9");
    QCOMPARE(lines.at(26), QString("  bit0 1 BODLEVEL0"));

    const QJsonObject fuses =
        jsonOf(cli(QStringList{"--port", "SIM", "--spi-delay", "0", "--json", "fuses", "read"} +
                   methodArgs(method)))
            .value("fuses")
            .toObject();
    QCOMPARE(fuses.value("low").toInt(), 0x62);
    QCOMPARE(fuses.value("high").toInt(), 0xDF);
    QCOMPARE(fuses.value("extended").toInt(), 0xF9);
}

void TestCli::fusesWrite_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString warning = "クロックが外部設定です。書き込んでもよろしいですか？";
    const QString error = "RESETが無効になっています。この設定では書き込めません。";
    QTest::newRow("async no rule") << "async" << QStringList{"0xE2", "0xD9", "0xFF"} << false << 0
                                   << text("tr_msg_fusewrite");
    QTest::newRow("spi no rule, bare digits")
        << "spi" << QStringList{"e2", "D9", "ff"} << false << 0 << text("tr_msg_fusewrite");
    QTest::newRow("warning refused") << "async" << QStringList{"0x60", "0xD9", "0xFF"} << false << 1
                                     << warning + ' ' + text("tr_err_fusewarning_needyes");
    QTest::newRow("warning with --yes")
        << "async" << QStringList{"0x60", "0xD9", "0xFF"} << true << 0 << text("tr_msg_fusewrite");
    QTest::newRow("error even with --yes")
        << "spi" << QStringList{"0xE2", "0x59", "0xFF"} << true << 1 << error;
    // The clock's warning comes first in the rules, but no Yes to it may
    // let through the reset pin's error.
    QTest::newRow("error behind a warning, with --yes")
        << "async" << QStringList{"0x60", "0x59", "0xFF"} << true << 1 << error;
    const QString debugWire =
        QString::fromUtf8("DWENが有効です。debugWIREがRESETピンを使うため、デバッガで無効にするまで"
                          "ISPで書き込めなくなります。書き込んでもよろしいですか？");
    QTest::newRow("two warnings, both said")
        << "async" << QStringList{"0x60", "0x99", "0xFF"} << false << 1
        << warning + '\n' + debugWire + ' ' + text("tr_err_fusewarning_needyes");
    QTest::newRow("stk500 isp sketch no rule")
        << "stk500 isp" << QStringList{"0xE2", "0xD9", "0xFF"} << false << 0 << text("tr_msg_fusewrite");
    QTest::newRow("stk500v2 programmer no rule")
        << "stk500v2 programmer" << QStringList{"0xE2", "0xD9", "0xFF"} << false << 0
        << text("tr_msg_fusewrite");
    // ISP cannot unprogram SPIEN: refused before the low byte goes out.
    const QString spien = "SPIENはISPでは変えられません(0のまま)。この値では書き込めません。";
    QTest::newRow("SPIEN unprogrammed, async")
        << "async" << QStringList{"0xE2", "0xF9", "0xFF"} << true << 1 << spien;
    QTest::newRow("SPIEN unprogrammed, stk500 isp sketch")
        << "stk500 isp" << QStringList{"0xE2", "0xF9", "0xFF"} << true << 1 << spien;
}

void TestCli::fusesWrite()
{
    QFETCH(QString, method);
    QFETCH(QStringList, values);
    QFETCH(bool, yes);
    QFETCH(int, code);
    QFETCH(QString, message);
    Simulator *sim = Simulator::get("ATmega328P");
    const std::array<uint8_t, 3> before = sim->fuses();
    QStringList args = QStringList{"--port", "SIM", "--spi-delay", "0", "--quiet"} + methodArgs(method);
    args << "fuses"
         << "write";
    args += values;
    if (yes)
        args << "--yes";
    const CliRun run = cli(args);
    QCOMPARE(run.code, code);
    std::array<uint8_t, 3> expected = before;
    if (code == 0) {
        QCOMPARE(run.out, message + "\n");
        for (int i = 0; i < 3; ++i)
            expected[size_t(i)] = uint8_t(values.at(i).toUInt(nullptr, 16));
    } else {
        QCOMPARE(run.err, message + "\n");
    }
    QCOMPARE(sim->fuses(), expected);
}

void TestCli::fusesWriteByName_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("fuses"); // the chip's afterwards; it starts at 62 D9 FF
    const QByteArray factory = QByteArray::fromHex("62d9ff");
    QTest::newRow("LOW alone, the others kept")
        << QStringList{"LOW=0xE2"} << 0 << text("tr_msg_fusewrite") << QByteArray::fromHex("e2d9ff");
    QTest::newRow("all three, any case, any order")
        << QStringList{"ext=FE", "low=e2", "High=0xD8"} << 0 << text("tr_msg_fusewrite")
        << QByteArray::fromHex("e2d8fe");
    QTest::newRow("the rules judge the bytes the chip keeps")
        << QStringList{"HIGH=0x59"} << 1 << "RESETが無効になっています。この設定では書き込めません。"
        << factory;
    QTest::newRow("a name the chip lacks")
        << QStringList{"LOW=0xE2", "SYSCFG0=0xF6"} << 1
        << optionText("CliSession", "%1 has no fuse byte %2; its fuse bytes: %3")
               .arg("ATmega328P", "SYSCFG0", "LOW HIGH EXT")
        << factory;
}

// NAME=BYTE sets the named bytes; the others keep what the chip holds.
void TestCli::fusesWriteByName()
{
    QFETCH(QStringList, values);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, fuses);
    Simulator *sim = Simulator::get("ATmega328P");
    sim->setFuses({0x62, 0xD9, 0xFF});
    const CliRun run = cli(QStringList{"--port", "SIM", "--quiet", "fuses", "write"} + values);
    QCOMPARE(run.code, code);
    QCOMPARE(code == 0 ? run.out : run.err, message + "\n");
    const std::array<uint8_t, 3> held = sim->fuses();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(held.data()), 3), fuses);
}

void TestCli::reset_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("code");
    QTest::newRow("async") << "async" << 0;
    QTest::newRow("spi") << "spi" << 1;
    QTest::newRow("stk500 boot loader") << "stk500" << 0;
}

void TestCli::reset()
{
    QFETCH(QString, method);
    QFETCH(int, code);
    const CliRun run = cli(QStringList{"--port", "SIM", "reset"} + methodArgs(method));
    QCOMPARE(run.code, code);
    if (code == 0) {
        QCOMPARE(run.out, text("tr_msg_completed") + "\n");
        // Left in programming mode: reset held, the program not running. A
        // boot loader board is reset through its modem lines instead.
        if (method == "async")
            QVERIFY(!Simulator::get("ATmega328P")->targetRunning());
        else
            QVERIFY(Simulator::get("ATmega328P")->resetCount() > 0);
    } else {
        QCOMPARE(run.err, text("tr_err_methodnotarget") + "\n");
    }
}

void TestCli::methodRefusals_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("boot loader, fuses read")
        << "stk500" << QStringList{"fuses", "read"} << text("tr_err_methodnofuses");
    QTest::newRow("boot loader, fuses write")
        << "stk500" << QStringList{"fuses", "write", "0xE2", "0xD9", "0xFF"} << text("tr_err_methodnofuses");
    QTest::newRow("isp sketch, run") << "stk500 isp" << QStringList{"run"} << text("tr_err_methodnotarget");
    QTest::newRow("isp sketch, reset")
        << "stk500 isp" << QStringList{"reset"} << text("tr_err_methodnotarget");
    QTest::newRow("Mega boot loader, fuses write")
        << "stk500v2" << QStringList{"fuses", "write", "0xE2", "0xD9", "0xFF"}
        << text("tr_err_megaloader_nofuses");
    QTest::newRow("Mega boot loader, lock write")
        << "stk500v2 bootloader" << QStringList{"lock", "write", "0x3F"} << text("tr_err_megaloader_nofuses");
    QTest::newRow("Mega boot loader, erase")
        << "stk500v2" << QStringList{"erase"} << text("tr_err_megaloader_noerase");
}

// What the method cannot do is said in one line before the port opens: the
// board is not even reset.
void TestCli::methodRefusals()
{
    QFETCH(QString, method);
    QFETCH(QStringList, command);
    QFETCH(QString, message);
    Simulator *sim = Simulator::get("ATmega328P");
    const CliRun run = cli(QStringList{"--port", "SIM"} + methodArgs(method) + command);
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, message + "\n");
    QVERIFY(sim->writtenBytes().empty());
    QCOMPARE(sim->resetCount(), 0);
}

void TestCli::boardRates_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("boardRate");
    QTest::addColumn<bool>("answers");
    QTest::newRow("a board chosen here talks at its own rate")
        << "[config]\ncomport=SIM\nbaudrate=115200\n"
        << QStringList{"--method", "stk500", "--stk500", "isp"} << 19200 << true;
    QTest::newRow("the stored board at its stored rate")
        << "[config]\ncomport=SIM\nsynchmode=3\nbaudrate=57600\n"
        << QStringList() << 57600 << true;
    QTest::newRow("--baud over the board's own rate")
        << "[config]\ncomport=SIM\n"
        << QStringList{"--method", "stk500", "--baud", "57600"} << 57600 << true;
    QTest::newRow("a stored rate the board does not talk at")
        << "[config]\ncomport=SIM\nsynchmode=3\nstk500variant=isp\nbaudrate=115200\n"
        << QStringList() << 19200 << false;
}

void TestCli::boardRates()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, args);
    QFETCH(int, boardRate);
    QFETCH(bool, answers);
    Simulator::get("ATmega328P")->setBoardBaud(boardRate);
    const QString path = writeFile("rates.ini", ini.toUtf8());
    const CliRun run = cli(QStringList{"--ini", path, "--quiet"} + args + QStringList{"info"});
    QCOMPARE(run.code, answers ? 0 : 1);
    // The connection test goes on to the signature, which gets no answer
    // either; the port asked is named.
    if (!answers)
        QVERIFY(run.err.startsWith(
            QCoreApplication::translate("ComThread", "tr_err_onport")
                .arg("SIM", QCoreApplication::translate("ComThread", "tr_err_stk500_nosketch")) +
            "\n"));
}

void TestCli::runEchoesScriptedInput()
{
    Simulator *sim = Simulator::get("ATmega328P");
    // The configured newline code replaces each line end on its way out.
    const QString ini = writeFile("cr.ini", "[config]\ncomport=SIM\nnewlinecode=\\r\n");
    CliRun run = cli({"--ini", ini, "run"}, "hello\nworld\n");
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.endsWith("hello\rworld\r"), qPrintable(run.out));
    QVERIFY(!sim->targetRunning());

    run = cli({"--port", "SIM", "--method", "spi", "run"}, "hello\n");
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, text("tr_err_methodnotarget") + "\n");
}

// After a write through the boot loader the board runs its application,
// and the port is a plain serial console: its bytes both ways, unchanged.
void TestCli::runThroughTheBootLoader()
{
    Simulator *sim = Simulator::get("ATmega328P");
    quickBoard(sim);
    const QStringList board{"--port", "SIM", "--method", "stk500"};
    CliRun run = cli(board + QStringList{"--quiet", "write", QStringLiteral(KIPLO_SAMPLE_HEX)});
    QCOMPARE(run.code, 0);
    const QByteArray input("hi\0\x01 there\r\n", 13);
    run = cli(board + QStringList{"run"}, input);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QString("Hello from ATmega328P\r\n") + QString::fromUtf8(input));
}

// A board behind a pseudo-terminal has no DTR or RTS to reset it by: when
// the input has ended the run ends there, the board's application still
// running, instead of looking for a boot loader that is no longer there.
void TestCli::runOnBoardWithoutResetLines()
{
#ifdef KIPLO_SIMPTY_PATH
    QProcess simpty;
    simpty.start(QStringLiteral(KIPLO_SIMPTY_PATH), {"--board", "bootloader", "--reset-on-open"});
    const auto stop = qScopeGuard([&simpty] {
        simpty.kill();
        simpty.waitForFinished();
    });
    QVERIFY(simpty.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(simpty.readLine()).trimmed();
    const QStringList board{"--port", path, "--method", "stk500"};
    CliRun run = cli(board + QStringList{"--quiet", "write", QStringLiteral(KIPLO_SAMPLE_HEX)});
    QCOMPARE(run.code, 0);
    // simpty takes an opening for the reset pulse once it has seen the
    // terminal closed: an opening at once after the close is not seen.
    QTest::qWait(300);

    run = cli(board + QStringList{"run"}, "hello\n");
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QString("Hello from ATmega328P\r\nhello\n"));
#else
    QSKIP("needs simpty (Linux)");
#endif
}

void TestCli::portsListsTheOfferedNames()
{
    PortList::setEnumerator([] {
        PortInfo uno;
        uno.name = uno.path = QStringLiteral("/dev/kiplo-acm0");
        uno.vid = 0x2341;
        uno.pid = 0x0043;
        PortInfo plain;
        plain.name = plain.path = QStringLiteral("/dev/kiplo-s9");
        return QVector<PortInfo>{uno, plain};
    });
    const CliRun run = cli({"ports"});
    const QJsonObject report = jsonOf(cli({"--json", "ports"}));
    const CliRun simulated = cli({"ports", "--sim"});
    PortList::setEnumerator(nullptr);
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // The system's ports with what is known of them, the fixed names, SIM.
    QCOMPARE(lines.mid(0, 3), QStringList({QString("/dev/kiplo-acm0 \u2014 Arduino Uno (2341:0043)"),
                                           "/dev/kiplo-s9", "COM1"}));
    QCOMPARE(lines.size(), 2 + 20 + 1);
    QCOMPARE(lines.last(), QString("SIM"));
    QCOMPARE(report.value("ports").toVariant().toStringList().mid(0, 2),
             QStringList({"/dev/kiplo-acm0", "/dev/kiplo-s9"}));
    QCOMPARE(report.value("labels").toVariant().toStringList(), lines);
    // The simulated chips only on demand.
    QCOMPARE(simulated.code, 0);
    QCOMPARE(simulated.out.split('\n', Qt::SkipEmptyParts), PortList::simulated());
    QVERIFY(PortList::simulated().contains("SIM:ATmega88"));
}

void TestCli::defaultPort_data()
{
    // USB ports as "name vid:pid", the settings file, the arguments before
    // the command; the port chosen and whether the run says it chose.
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("said");
    const QString none = "[config]\nbaudrate=115200\n";
    QTest::newRow("one USB port, nothing set")
        << QStringList{"/dev/kiplo-acm0 2341:0043", "/dev/kiplo-s0 0:0"} << none << QStringList()
        << "/dev/kiplo-acm0" << true;
    QTest::newRow("two USB ports: COM1")
        << QStringList{"/dev/kiplo-acm0 2341:0043", "/dev/kiplo-usb0 1A86:7523"} << none << QStringList()
        << "COM1" << false;
    QTest::newRow("no USB port: COM1")
        << QStringList{"/dev/kiplo-s0 0:0"} << none << QStringList() << "COM1" << false;
    QTest::newRow("a port in the settings wins")
        << QStringList{"/dev/kiplo-acm0 2341:0043"} << "[config]\ncomport=COM5\n"
        << QStringList() << "COM5" << false;
    QTest::newRow("--port wins") << QStringList{"/dev/kiplo-acm0 2341:0043"} << none
                                 << QStringList{"--port", "SIM"} << "SIM" << false;
}

void TestCli::defaultPort()
{
    QFETCH(QStringList, system);
    QFETCH(QString, ini);
    QFETCH(QStringList, args);
    QFETCH(QString, port);
    QFETCH(bool, said);
    PortList::setEnumerator([system] {
        QVector<PortInfo> ports;
        for (const QString &entry : system) {
            PortInfo info;
            info.name = info.path = entry.section(' ', 0, 0);
            const QString ids = entry.section(' ', 1, 1);
            info.vid = quint16(ids.section(':', 0, 0).toUInt(nullptr, 16));
            info.pid = quint16(ids.section(':', 1, 1).toUInt(nullptr, 16));
            ports << info;
        }
        return ports;
    });
    const QString path = writeFile("default.ini", ini.toUtf8());
    CliOptions options;
    QString error;
    const auto result = CliOptions::parse(
        QStringList{"kiplo-cli", "--ini", path} + args + QStringList{"info"}, &options, &error);
    PortList::setEnumerator(nullptr);
    QCOMPARE(result, CliOptions::Ok);
    QCOMPARE(options.connection.port, port);
    QCOMPARE(options.portChosen.isEmpty(), !said);
    if (said)
        QVERIFY(options.portChosen.startsWith(port + " \u2014 "));
}

// Each simulated port name is a board of its own; the same board twice is
// a port in use.
void TestCli::simulatedPortsAreBoardsOfTheirOwn()
{
    const QStringList names{"SIM", "SIM:ATmega88", "SIM:ATmega328P"};
    CliRun run = cli(
        {"--port", names[0], "--port", names[1], "--port", names[2], "write", KIPLO_SAMPLE_HEX, "--verify"});
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(lines.at(i), names[i] + ": " + QCoreApplication::translate("ParallelRun", "ok"));

    run = cli({"--port", "SIM:ATtiny85", "--port", "sim:t85", "--json", "info"});
    QCOMPARE(run.code, 1);
    const QJsonArray reports = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(reports.size(), 2);
    int inUse = 0;
    for (const QJsonValue &report : reports) {
        if (report.toObject().value("error").toString().contains(
                QCoreApplication::translate("ComThread", "tr_err_portinuse")))
            ++inUse;
    }
    QCOMPARE(inUse, 1);
}

void TestCli::verboseShowsTheLine()
{
    QProcess process;
    process.start(QStringLiteral(KIPLO_CLI_PATH), {"--port", "SIM", "--verbose", "--quiet", "info"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // Windows ends the lines with CR LF.
    const QString err = QString::fromUtf8(process.readAllStandardError()).remove(QLatin1Char('\r'));
    // The bridge's version asked (at the end of its block) and answered,
    // each with its time since the port opened.
    const QRegularExpression asked(QStringLiteral("^ *\\d+\\.\\d{3} ms SIM >( FF FF CC AA)* FF 14 00 00$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression answered(
        QStringLiteral("^ *\\d+\\.\\d{3} ms SIM < FF 14 [0-9A-F]{2} [0-9A-F]{2}$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(asked.match(err).hasMatch(), qPrintable(err));
    QVERIFY2(answered.match(err).hasMatch(), qPrintable(err));
    // Without it, nothing of the kind.
    process.start(QStringLiteral(KIPLO_CLI_PATH), {"--port", "SIM", "--quiet", "info"});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(!asked.match(QString::fromUtf8(process.readAllStandardError())).hasMatch());
}

// A write on several boards at once: every board written, one line each and
// a table; one board that fails fails the run, the others are written all
// the same.
void TestCli::manyBoardsAtOnce()
{
    const QStringList chips{"ATmega328P", "ATmega88", "ATtiny85", "ATmega161"};
    QStringList ports;
    for (const QString &chip : chips)
        ports << "SIM:" + chip;
    const QByteArray image = randomImage(700, 61);
    const QString path = writeFile("batch.bin", image);
    CliRun run = cli({"--port", ports.at(0), "--ports", ports.mid(1).join(','), "write", path, "--verify"});
    QCOMPARE(run.code, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4 + 1 + 4);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lines.at(i), ports.at(i) + ": " + QCoreApplication::translate("ParallelRun", "ok"));
        QVERIFY2(lines.at(5 + i).startsWith(ports.at(i)), qPrintable(lines.at(5 + i)));
        QVERIFY(lines.at(5 + i).contains(chips.at(i)));
        Simulator *sim = Simulator::get(chips.at(i).toStdString());
        QCOMPARE(memoryOf(sim->flash(), image.size()), image);
    }
    QVERIFY2(lines.at(3).contains(text("tr_err_target_unknown") + "1E9401"), qPrintable(lines.at(3)));

    run = cli({"--ports", ports.mid(0, 2).join(','), "--json", "info"});
    QCOMPARE(run.code, 0);
    const QJsonArray reports = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(1).toObject().value("device").toString(), QString("ATmega88"));
    QCOMPARE(reports.at(1).toObject().value("port").toString(), ports.at(1));
}

void TestCli::devicesListsTheCatalogue()
{
    const CliRun run = cli({"--json", "devices"});
    QCOMPARE(run.code, 0);
    const QJsonArray devices = jsonOf(run).value("devices").toArray();
    QVERIFY(devices.size() > 90);
    QCOMPARE(devices.first().toObject().value("name").toString(), QString("ATtiny2313"));
    bool found = false;
    for (const QJsonValue &device : devices) {
        const QJsonObject d = device.toObject();
        if (d.value("name").toString() != "ATtiny85")
            continue;
        found = true;
        QCOMPARE(d.value("signature").toString(), QString("1E930B"));
        QCOMPARE(d.value("flash").toInt(), 8192);
        QCOMPARE(d.value("eeprom").toInt(), 512);
    }
    QVERIFY(found);
    const QStringList lines = cli({"devices"}).out.split('\n');
    QCOMPARE(lines.indexOf(QRegularExpression("^ATtiny85 +1E930B flash +8192 eeprom +512 ISP$")) >= 0, true);
    // Each chip with its interface: the UPDI families too.
    QCOMPARE(lines.indexOf(QRegularExpression("^ATtiny1614 +1E9422 flash +16384 eeprom +256 UPDI$")) >= 0,
             true);
    QStringList interfaces;
    for (const QJsonValue &device : devices) {
        const QJsonObject d = device.toObject();
        if (d.value("name") == "ATtiny85" || d.value("name") == "AVR128DA48")
            interfaces << d.value("name").toString() + ' ' + d.value("interface").toString();
    }
    QCOMPARE(interfaces, (QStringList{"ATtiny85 isp", "AVR128DA48 updi"}));
}

// A chip with two fuse bytes takes two.
void TestCli::fusesWriteTakesTheChipsBytes()
{
    CliRun run = cli({"--port", "SIM:ATtiny13", "--quiet", "fuses", "write", "6A", "FF", "FF"});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, optionText("CliSession", "%1 has %2 fuse bytes (%3): give %2")
                              .arg("ATtiny13")
                              .arg(2)
                              .arg(text("tr_fuse_low") + ", " + text("tr_fuse_high")) +
                          "\n");
    run = cli({"--port", "SIM:ATtiny13", "--quiet", "--json", "fuses", "write", "7A", "FF"});
    QCOMPARE(run.code, 0);
    const QJsonObject fuses = jsonOf(run).value("fuses").toObject();
    QCOMPARE(fuses.value("low").toInt(), 0x7A);
    QVERIFY(!fuses.contains("extended"));
    QCOMPARE(int(Simulator::get("ATtiny13")->fuses()[0]), 0x7A);
}

// Lock bits that restrict the chip are written only when asked for; a read
// they forbid says so rather than reporting the chip's memories as zeros;
// Chip Erase (as every write does first) clears them.
void TestCli::lockBitsAskAndBlockReads()
{
    const QStringList port{"--port", "SIM", "--quiet"};
    auto lockByte = [&] {
        return jsonOf(cli(port + QStringList{"--json", "lock", "read"})).value("lock").toInt();
    };
    CliRun run = cli(port + QStringList{"lock", "write", "FC"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(text("tr_err_fusewarning_needyes")), qPrintable(run.err));
    QCOMPARE(lockByte(), 0xFF);
    QCOMPARE(cli(port + QStringList{"lock", "write", "FC", "--yes"}).code, 0);
    QCOMPARE(lockByte(), 0xFC);

    const QString image = writeFile("image.bin", randomImage(200, 41));
    const QString out = dir.filePath("locked.hex");
    for (const QStringList &command : {QStringList{"read", "flash", out}, QStringList{"verify", image}}) {
        run = cli(port + command);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, text("tr_err_readlocked").arg("FC") + "\n");
    }
    QVERIFY(!QFile::exists(out));
    run = cli(port + QStringList{"write", image, "--verify"});
    QCOMPARE(run.code, 0);
    QCOMPARE(lockByte(), 0xFF);
}

void TestCli::eraseSaysWhatItErased_data()
{
    // The classic chips keep the EEPROM with EESAVE programmed (0) in the
    // high fuse; a UPDI chip with EESAVE set (1) in SYSCFG0.
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("fuse");
    QTest::addColumn<QString>("message");
    QTest::newRow("EEPROM erased too") << "ATmega328P" << 0xD9 << "tr_msg_erased";
    QTest::newRow("EESAVE keeps the EEPROM") << "ATmega328P" << 0xD1 << "tr_msg_erased_eepromkept";
    QTest::newRow("UPDI, EEPROM erased too") << "ATtiny1614" << 0xF6 << "tr_msg_erased";
    QTest::newRow("UPDI, EESAVE keeps the EEPROM") << "ATtiny1614" << 0xF7 << "tr_msg_erased_eepromkept";
}

void TestCli::eraseSaysWhatItErased()
{
    QFETCH(QString, chip);
    QFETCH(int, fuse);
    QFETCH(QString, message);
    Simulator *sim = Simulator::get(chip.toStdString());
    QStringList on{"--port", "SIM"};
    if (chip == QLatin1String("ATmega328P")) {
        sim->setFuses({0x62, uint8_t(fuse), 0xFF});
    } else {
        on = QStringList{"--port", "SIM:" + chip, "--method", "updi"};
        std::vector<uint8_t> config = sim->configBytes();
        config.at(5) = uint8_t(fuse); // SYSCFG0
        sim->setConfigBytes(config);
    }
    const QByteArray eeprom = randomImage(sim->eepromSize(), 42);
    sim->setFlash(bytesOf(randomImage(sim->flashSize(), 43)));
    sim->setEeprom(bytesOf(eeprom));
    const CliRun run = cli(on + QStringList{"--quiet", "erase"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, text(message.toLatin1().constData()) + "\n");
    QCOMPARE(memoryOf(sim->flash(), sim->flashSize()), QByteArray(sim->flashSize(), char(0xFF)));
    const bool kept = message.endsWith("kept");
    QCOMPARE(memoryOf(sim->eeprom(), sim->eepromSize()),
             kept ? eeprom : QByteArray(sim->eepromSize(), char(0xFF)));
}

void TestCli::runStartsTargetFromReset()
{
    // A target left running has said its greeting long ago; run holds it in
    // reset first, so the program is seen from its first byte.
    Simulator *sim = Simulator::get("ATmega328P");
    {
        std::unique_ptr<SerialLine> line(openSimulatorLine("ATmega328P"));
        QVERIFY(line);
        unsigned char start[32];
        for (int p = 0; p < 28; ++p)
            start[p] = p % 4 < 2 ? 0xFF : p % 4 == 2 ? 0xCC : 0xAA;
        const unsigned char frame[4] = {0xFF, 0x06, 0x01, 0x00};
        std::copy(frame, frame + 4, start + 28);
        QCOMPARE(line->write(start, 32), 32);
        unsigned char reply[4];
        QCOMPARE(line->read(reply, 4), 4);
    }
    QVERIFY(sim->targetRunning());
    const CliRun run = cli({"--port", "SIM", "run"}, "hi\n");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QStringLiteral("Hello from ATmega328P\r\nhi\n"));
}

void TestCli::programExitCodes()
{
    const QString image = writeFile("program.bin", randomImage(300, 2));
    struct Case {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{"--port", "SIM", "--quiet", "write", image, "--verify"}, 0},
        {{"--port", "SIM:ATmega161", "--quiet", "info"}, 1},
        {{"--port", "SIM", "frobnicate"}, 2},
    };
    for (const Case &c : cases) {
        QProcess process;
        process.start(QStringLiteral(KIPLO_CLI_PATH), c.args);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), c.code);
    }
}

void TestCli::programRunStopsOnInterrupt()
{
#ifdef Q_OS_UNIX
    QProcess process;
    process.start(QStringLiteral(KIPLO_CLI_PATH), {"--port", "SIM", "run"});
    QVERIFY(process.waitForStarted());
    process.write("ping\n");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += process.readAllStandardOutput()).contains("ping\n"), 10000);
    // Standard input is still open: only Ctrl-C ends the run, cleanly.
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
#else
    QSKIP("needs a signal sent to another process");
#endif
}

// Ctrl-C while pages go out stops between pages, says how far the flash got,
// and leaves the chip as a completed write does.
void TestCli::interruptedWriteReleasesTheChip_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("async") << "async";
    QTest::newRow("stk500 isp sketch") << "stk500 isp";
}

void TestCli::interruptedWriteReleasesTheChip()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, method);
    Simulator *sim = Simulator::get("ATmega328P");
    const QByteArray image = randomImage(8192, 10);
    const QString path = writeFile("interrupted.bin", image);
    const QStringList args =
        QStringList{"--port", "SIM", "--quiet"} + methodArgs(method) + QStringList{"write", path};
    // The state a completed write leaves, for comparison.
    QCOMPARE(cli(args).code, 0);
    const bool runningAfterWrite = sim->targetRunning();
    const int bridgeAfterWrite = sim->bridgeState();
    sim->factoryReset();
    sim->setLineRate(method == "async" ? 19200 : 0);

    // Ctrl-C once the first two pages are in; the watcher only listens while
    // the command runs, and the timer fires only in its event loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        const std::vector<uint8_t> flash = sim->flash();
        if (std::equal(image.begin(), image.begin() + 256, flash.begin(),
                       [](char a, uint8_t b) { return uint8_t(a) == b; })) {
            poll.stop();
            ::raise(SIGINT);
        }
    });
    poll.start(2);
    const CliRun run = cli(args);
    QCOMPARE(run.code, 130);
    const QRegularExpressionMatch said = interruptedFlashLine().match(run.err);
    QVERIFY2(said.hasMatch(), qPrintable(run.err));
    QCOMPARE(said.captured("first").toInt(), 0);
    const int last = said.captured("last").toInt();
    QVERIFY2(last >= 1 && last < 63, qPrintable(run.err));
    QCOMPARE(said.captured("pages").toInt(), 256);
    // What it says is what the chip holds: the pages up to the last one
    // written, then erased flash.
    const std::vector<uint8_t> flash = sim->flash();
    const int written = (last + 1) * 128;
    QCOMPARE(memoryOf(flash, written), image.left(written));
    QCOMPARE(memoryOf(flash, 8192).mid(written), QByteArray(8192 - written, char(0xFF)));
    QCOMPARE(sim->targetRunning(), runningAfterWrite);
    QCOMPARE(sim->bridgeState(), bridgeAfterWrite);
#else
    QSKIP("needs a signal sent to the process");
#endif
}

// Ctrl-C during a read leaves the file as it was.
void TestCli::interruptedReadKeepsTheFile()
{
#ifdef Q_OS_UNIX
    Simulator *sim = Simulator::get("ATmega328P");
    sim->setFlash(bytesOf(randomImage(32768, 11)));
    sim->setLineRate(19200);
    const QString path = writeFile("kept.hex", "old contents\n");
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (sim->writtenBytes().size() > 200) {
            poll.stop();
            ::raise(SIGINT);
        }
    });
    poll.start(2);
    const CliRun run = cli({"--port", "SIM", "--quiet", "read", "flash", path});
    QCOMPARE(run.code, 130);
    QVERIFY2(run.err.endsWith(text("tr_msg_interrupted_read").arg(path) + "\n"), qPrintable(run.err));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old contents\n"));
#else
    QSKIP("needs a signal sent to the process");
#endif
}

// The program itself, as a shell runs it: Ctrl-C during a write says what
// the flash holds and ends with 130.
void TestCli::programWriteStopsOnInterrupt()
{
#ifdef Q_OS_UNIX
    const QString image = writeFile("long.bin", randomImage(32768, 12));
    QProcess process;
    // The SPI method with a long clock: the write takes far longer than the test.
    process.start(QStringLiteral(KIPLO_CLI_PATH),
                  {"--port", "SIM", "--method", "spi", "--spi-delay", "20", "write", image});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += process.readAllStandardError()).contains(text("tr_write_bytes").arg(32768).toUtf8()), 10000);
    QTest::qWait(300);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    err += process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString said = QString::fromUtf8(err);
    QVERIFY2(interruptedFlashLine().match(said).hasMatch() ||
                 said.contains(text("tr_msg_interrupted_erased")),
             qPrintable(said));
#else
    QSKIP("needs a signal sent to another process");
#endif
}

void TestCli::languageChoice_data()
{
    QTest::addColumn<QString>("system");  // LC_ALL
    QTest::addColumn<QString>("setting"); // "language" in the settings file, if any
    QTest::addColumn<QString>("option");  // --lang, if given
    QTest::addColumn<bool>("english");

    QTest::newRow("C locale") << "C.UTF-8"
                              << ""
                              << "" << false;
    QTest::newRow("English system") << "en_GB.UTF-8"
                                    << ""
                                    << "" << true;
    QTest::newRow("German system") << "de_DE.UTF-8"
                                   << ""
                                   << "" << true;
    QTest::newRow("Japanese system, setting auto") << "ja_JP.UTF-8"
                                                   << "auto"
                                                   << "" << false;
    QTest::newRow("English system, setting ja") << "en_US.UTF-8"
                                                << "ja"
                                                << "" << false;
    QTest::newRow("Japanese system, setting en") << "ja_JP.UTF-8"
                                                 << "en"
                                                 << "" << true;
    QTest::newRow("unknown setting is auto") << "en_US.UTF-8"
                                             << "klingon"
                                             << "" << true;
    QTest::newRow("--lang over the setting") << "C.UTF-8"
                                             << "en"
                                             << "ja" << false;
    QTest::newRow("--lang over the system") << "C.UTF-8"
                                            << ""
                                            << "en" << true;
}

// The session's words and the option checks' speak the chosen language.
void TestCli::languageChoice()
{
    QFETCH(QString, system);
    QFETCH(QString, setting);
    QFETCH(QString, option);
    QFETCH(bool, english);
#ifdef Q_OS_WIN
    if (english && option.isEmpty() && setting != "en")
        QSKIP("Windows gives the display language of the session, not LC_ALL");
#endif
    const QByteArray previous = qgetenv("LC_ALL");
    qputenv("LC_ALL", system.toLatin1());
    const auto restore = qScopeGuard([&] {
        qputenv("LC_ALL", previous);
        cli({QStringLiteral("--help")});
    });
    QByteArray ini = "[config]\ncomport=SIM\n";
    if (!setting.isEmpty())
        ini += "language=" + setting.toUtf8() + "\n";
    QStringList args{"--ini", writeFile("language.ini", ini)};
    if (!option.isEmpty())
        args << "--lang" << option;

    const CliRun done = cli(args + QStringList{"reset"});
    QCOMPARE(done.code, 0);
    QCOMPARE(done.out, english ? QString("Done.\n") : QString("完了しました。\n"));
    const CliRun refused = cli(args + QStringList{"format"});
    QCOMPARE(refused.code, 2);
    QCOMPARE(refused.err, english ? QString("unknown command: format\nTry --help.\n")
                                  : QString("不明なコマンドです: format\n--helpで使い方を表示します。\n"));
}

// In English the catalogue's texts are English too, and --json keeps its keys.
void TestCli::englishRun()
{
    const auto restore = qScopeGuard([this] { cli({QStringLiteral("--help")}); });
    Simulator::get("ATmega328P")->setFuses({0x62, 0xDF, 0xF9});
    const QStringList english{"--lang", "en", "--port", "SIM", "--quiet"};
    CliRun run = cli(english + QStringList{"fuses", "read"});
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QString("Low fuse 0x62"));
    QCOMPARE(lines.at(1), QString("  bit7 0 Initial clock division (1: 1/1, 0: 1/8)"));
    QCOMPARE(lines.at(18), QString("Extended fuse 0xF9"));

    run = cli(english + QStringList{"fuses", "write", "0x60", "0xD9", "0xFF"});
    QCOMPARE(run.code, 1);
    QCOMPARE(
        run.err,
        QString("The clock is set to external. Write anyway? To write despite the warning, give --yes.\n"));
    // The refusals say what the value would do; nothing reaches the chip.
    run = cli(english + QStringList{"fuses", "write", "0x62", "0x5F", "0xF9"});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err,
             QString("This value disables the RESET pin, and ISP would stop working: not written.\n"));
    const std::array<uint8_t, 3> tinyFuses = Simulator::get("ATtiny85")->fuses();
    run =
        cli({"--lang", "en", "--port", "SIM:ATtiny85", "--quiet", "fuses", "write", "0xE2", "0xFF", "0xFF"});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, QString("SPIEN cannot be changed over ISP (it stays 0): this value is not written.\n"));
    QCOMPARE(Simulator::get("ATtiny85")->fuses(), tinyFuses);
    const std::array<uint8_t, 3> megaFuses{0x62, 0xDF, 0xF9};
    QCOMPARE(Simulator::get("ATmega328P")->fuses(), megaFuses);

    const QStringList unknownChip{"--port", "SIM:ATmega161", "--json", "info"};
    const QJsonObject inEnglish = jsonOf(cli(QStringList{"--lang", "en"} + unknownChip));
    const QJsonObject inJapanese = jsonOf(cli(QStringList{"--lang", "ja"} + unknownChip));
    QCOMPARE(inEnglish.keys(), inJapanese.keys());
    QCOMPARE(inEnglish.value("error").toString(), QString("Unknown AVR: 1E9401"));
    QCOMPARE(inJapanese.value("error").toString(), QString("不明なAVRです。1E9401"));
}

void TestCli::updiCommands_data()
{
    QTest::addColumn<QString>("chip");
    QTest::newRow("tinyAVR") << "ATtiny1614";
    QTest::newRow("AVR DA") << "AVR128DA48";
}

void TestCli::updiCommands()
{
    QFETCH(QString, chip);
    Simulator *sim = Simulator::get(chip.toStdString());
    const QStringList on{"--port", "SIM:" + chip, "--method", "updi"};
    const auto s = sim->signature();
    const QString signature = QString::asprintf("%02X%02X%02X", s[0], s[1], s[2]);
    const CliRun info = cli(on + QStringList{"info"});
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.startsWith(text("tr_msg_target_signature") + signature + "\n"), qPrintable(info.out));
    QVERIFY(info.out.contains(chip + "\n"));
    // The SIB and the serial number beside the signature; no calibration line.
    const QString family = chip.startsWith("AVR") ? "AVR     P:2D:1-3" : "tinyAVR P:0D:0-3";
    const QString identity = info.out.section('\n', 1, 1);
    const QString before =
        QCoreApplication::translate("ComThread", "tr_msg_updi_identity").arg(family, QString());
    QVERIFY2(identity.startsWith(before), qPrintable(info.out));
    // Ten bytes of serial number on the tinyAVR, sixteen on the Dx.
    QCOMPARE(identity.size() - before.size(), chip.startsWith("AVR") ? 32 : 20);
    QVERIFY(!info.out.contains(text("tr_msg_calibration").arg(QString())));

    const QByteArray image = randomImage(1500, 11);
    const QString path = writeFile("updi.bin", image);
    const CliRun write = cli(on + QStringList{"write", path, "--verify"});
    QCOMPARE(write.code, 0);
    QCOMPARE(write.out, text("tr_msg_verify_success") + path + "\n");
    QCOMPARE(memoryOf(sim->flash(), image.size()), image);
    const QString back = dir.filePath("back.bin");
    QCOMPARE(cli(on + QStringList{"read", "flash", back, "--format", "bin"}).code, 0);
    QFile file(back);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().left(image.size()), image);
    QVERIFY(sim->targetRunning());

    // A locked chip: named as locked, unlocked by erase only with --yes.
    sim->setUpdiLocked(true);
    const CliRun refused = cli(on + QStringList{"erase"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QCoreApplication::translate("ComThread", "tr_err_updi_locked")),
             qPrintable(refused.err));
    QVERIFY(refused.err.contains(text("tr_err_lockederase_needyes")));
    QVERIFY(sim->updiLocked());
    QCOMPARE(memoryOf(sim->flash(), image.size()), image);
    QCOMPARE(cli(on + QStringList{"--yes", "erase"}).code, 0);
    QVERIFY(!sim->updiLocked());
    QCOMPARE(memoryOf(sim->flash(), image.size()), QByteArray(image.size(), char(0xFF)));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
