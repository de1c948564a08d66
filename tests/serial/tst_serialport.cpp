// SPDX-License-Identifier: GPL-3.0-or-later
#include "platformline.h"
#include "portname.h"
#include "posixserialline.h"
#include "recordingline.h"
#include "serialline.h"
#include "serialport.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

struct Pty {
    int master = -1;
    QByteArray slavePath;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    QByteArray readAll(int expected)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < expected && t.elapsed() < 2000) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
        }
        return got;
    }
};

QByteArray fillerThenData(int total, const QByteArray &data)
{
    static const char filler[4] = {char(0xFF), char(0xFF), char(0xCC), char(0xAA)};
    QByteArray out;
    for (int p = 0; p < total - data.size(); ++p)
        out.append(filler[p % 4]);
    return out + data;
}

QByteArray pattern(int n)
{
    QByteArray data;
    for (int i = 0; i < n; ++i)
        data.append(char(i * 7 + 1));
    return data;
}

} // namespace

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void writeSendsRemainderAfterPartialWrite();
    void writeGivesUpWhenNothingMoves();
    void spiTransferClocksMsbFirst();
    void spiTransferReportsPinFailure();
    void closedPortOperations();
    void openMissingPort();
    void openNonTerminal();
    void accessGroupOfForbiddenDevice();
    void groupToJoin_data();
    void groupToJoin();
    void portSituations_data();
    void portSituations();
    void closeLeavesPortFree();
    void traceShowsEveryExchange();
    void readWaitsForOwnBytesToCrossTheLine_data();
    void readWaitsForOwnBytesToCrossTheLine();
    void simulatorSlowedByEnvironment_data();
    void simulatorSlowedByEnvironment();
    void openRefusesTooLongName();
    void devicePaths_data();
    void devicePaths();
    void simulatorNames_data();
    void simulatorNames();
    void offeredNames();
    void ptyDataPath();
    void ptyReadEndsAfterSilence();
    void ptyRatesAreReallySet_data();
    void ptyRatesAreReallySet();
    void ptyOpenFailsOnModemLines();
    void delayIsAtLeastAsked();
};

void TestSerialPort::writeSendsRemainderAfterPartialWrite()
{
    SerialPort port;
    auto *line = new RecordingLine;
    line->writeLimit = 10;
    port.adopt(line, 0);
    const QByteArray data = pattern(64);
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(data.constData()), data.size()));
    const QByteArray sent(reinterpret_cast<const char *>(line->written.data()), int(line->written.size()));
    QCOMPARE(sent, data);
    QCOMPARE(line->writeCalls, 7);
}

void TestSerialPort::writeGivesUpWhenNothingMoves()
{
    SerialPort port;
    auto *line = new RecordingLine;
    line->writeLimit = 0;
    port.adopt(line, 0);
    const unsigned char frame[4] = {0xFF, 0x14, 0, 0};
    QVERIFY(!port.write(frame, 4));
    QCOMPARE(port.failure().code, int(IoErrSend));
    QVERIFY(line->writeCalls <= 3);
}

void TestSerialPort::spiTransferClocksMsbFirst()
{
    SerialPort port;
    port.setSpiDelay(0);
    auto *line = new RecordingLine;
    port.adopt(line, 0);
    // The target answers 0x00 0xAC 0x53 0x81 on DCD.
    const unsigned char answer[4] = {0x00, 0xAC, 0x53, 0x81};
    for (unsigned char byte : answer)
        for (int bit = 7; bit >= 0; --bit)
            line->dcdBits.push_back((byte >> bit) & 1);
    unsigned char reply[4] = {};
    QVERIFY(port.spiTransfer(reply, 0xAC, 0x53, 0x00, 0x00));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(reply), 4), QByteArray("\x00\xAC\x53\x81", 4));

    QCOMPARE(line->calls.size(), size_t(32 * 4));
    // First bit of 0xAC is 1, the second 0: data first, then the clock pulse.
    const std::vector<std::string> firstTwoBits(line->calls.begin(), line->calls.begin() + 8);
    QCOMPARE(firstTwoBits,
             (std::vector<std::string>{"RTS1", "DTR1", "STATUS", "DTR0", "RTS0", "DTR1", "STATUS", "DTR0"}));

    line->calls.clear();
    line->statusReads = 0;
    QVERIFY(port.spiTransfer(nullptr, 0x30, 0x00, 0x00, 0x00));
    QCOMPARE(line->calls.size(), size_t(32 * 4));
}

void TestSerialPort::spiTransferReportsPinFailure()
{
    SerialPort port;
    port.setSpiDelay(0);
    auto *line = new RecordingLine;
    line->dcdBits.assign(32, true);
    line->failStatusAt = 12; // fifth bit of the second byte
    port.adopt(line, 0);
    unsigned char reply[4] = {0x11, 0x22, 0x33, 0x44};
    QVERIFY(!port.spiTransfer(reply, 1, 2, 3, 4));
    QCOMPARE(port.failure().code, int(IoErrPin));
    QCOMPARE(reply[0], (unsigned char)0xFF); // the completed byte is stored
    QCOMPARE(reply[1], (unsigned char)0x22);
}

void TestSerialPort::closedPortOperations()
{
    SerialPort port;
    QVERIFY(!port.isOpen());
    QVERIFY(!port.purge());
    QCOMPARE(port.failure().code, int(IoErrPort));
    QVERIFY(!port.modemStatus(nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(port.failure().code, int(IoErrPin));
    unsigned char buf[4];
    QCOMPARE(port.read(buf, 4), 0);
    QCOMPARE(port.failure().code, int(IoErrReceive));
    QCOMPARE(port.bytesWaiting(), 0);
    port.close(); // closing a closed port does nothing
}

void TestSerialPort::openMissingPort()
{
    SerialPort port;
    QVERIFY(!port.open("/dev/kiplo-no-such-port", 115200));
    QCOMPARE(port.failure().code, int(IoErrPort));
    QVERIFY(!port.isOpen());
    QCOMPARE(QByteArray(port.path()), QByteArray("/dev/kiplo-no-such-port"));
    QCOMPARE(port.rate(), 115200);
    // The system's reason is kept with the code.
    QCOMPARE(port.failure().system, ENOENT);
    QCOMPARE(QString::fromStdString(port.failure().systemText()),
             QStringLiteral("No such file or directory"));
    QVERIFY(port.failure().accessGroup().empty());
}

void TestSerialPort::openNonTerminal()
{
    // A file that is no terminal opens but takes no line settings.
    QTemporaryFile file;
    QVERIFY(file.open());
    SerialPort port;
    QVERIFY(!port.open(QFile::encodeName(file.fileName()).constData(), 115200));
    QCOMPARE(port.failure().code, int(IoErrPort));
    QCOMPARE(port.failure().system, ENOTTY);
}

void TestSerialPort::accessGroupOfForbiddenDevice()
{
    // A refused device whose group may not read and write it (0600) has no
    // group to join; tests often run as root, so the refusal is set by hand.
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    SerialPort::Failure failure;
    failure.path = QFile::encodeName(file.fileName()).toStdString();
    failure.system = EACCES;
    QVERIFY(failure.accessGroup().empty());
    QCOMPARE(QString::fromStdString(failure.systemText()), QStringLiteral("Permission denied"));
}

void TestSerialPort::groupToJoin_data()
{
    // A device as stat gives it, and the groups the user is in.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("deviceGroup");
    QTest::addColumn<QVector<int>>("userGroups");
    QTest::addColumn<bool>("hint");
    const int dialout = 20;
    QTest::newRow("crw-rw---- dialout, user outside") << 0660 << dialout << QVector<int>{1000} << true;
    QTest::newRow("crw-rw---- dialout, user inside")
        << 0660 << dialout << QVector<int>{1000, dialout} << false;
    QTest::newRow("crw------- root") << 0600 << 0 << QVector<int>{1000} << false;
    QTest::newRow("crw-r----- group reads only") << 0640 << dialout << QVector<int>{1000} << false;
    QTest::newRow("crw--w---- tty, group writes only") << 0620 << 5 << QVector<int>{1000} << false;
    QTest::newRow("crw-rw-rw- yet refused") << 0666 << dialout << QVector<int>{1000} << true;
    QTest::newRow("group without a name") << 0660 << 54321 << QVector<int>{1000} << true;
}

void TestSerialPort::groupToJoin()
{
    QFETCH(int, mode);
    QFETCH(int, deviceGroup);
    QFETCH(QVector<int>, userGroups);
    QFETCH(bool, hint);
    std::vector<gid_t> groups(userGroups.begin(), userGroups.end());
    const std::string group =
        PosixSerialLine::groupToJoin(mode_t(S_IFCHR | mode), gid_t(deviceGroup), groups);
    if (!hint) {
        QCOMPARE(QString::fromStdString(group), QString());
        return;
    }
    // The device's real group by name, or its number where it has none.
    const struct group *entry = getgrgid(gid_t(deviceGroup));
    QCOMPARE(QString::fromStdString(group),
             entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(deviceGroup));
}

void TestSerialPort::portSituations_data()
{
    // "PTY" stands for a fresh pseudo-terminal's device. held: a port opened
    // first and kept open; lockFile: what the UUCP lock file holds before
    // the open ("SELF" our PID, "" no file); holder: the PID named (-1 ours).
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QByteArray>("lockFile");
    QTest::addColumn<bool>("lockDirectory");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<long>("holder");
    QTest::newRow("pty free") << QByteArray() << QByteArray("PTY") << QByteArray() << true << true << false
                              << 0L;
    QTest::newRow("pty held by another port")
        << QByteArray("PTY") << QByteArray("PTY") << QByteArray() << true << false << true << -1L;
    QTest::newRow("pty held, no lock directory: flock still refuses")
        << QByteArray("PTY") << QByteArray("PTY") << QByteArray() << false << false << true << 0L;
    QTest::newRow("stale lock file taken over")
        << QByteArray() << QByteArray("PTY") << QByteArray("4194300\n") << true << true << false << 0L;
    QTest::newRow("lock file of a running process")
        << QByteArray() << QByteArray("PTY") << QByteArray("SELF") << true << false << true << -1L;
    QTest::newRow("SIM twice") << QByteArray("SIM") << QByteArray("SIM") << QByteArray() << true << false
                               << true << 0L;
    QTest::newRow("one board in any spelling")
        << QByteArray("SIM:ATtiny85") << QByteArray("sim:t85") << QByteArray() << true << false << true << 0L;
    QTest::newRow("SIM beside SIM:ATmega328P")
        << QByteArray("SIM") << QByteArray("SIM:ATmega328P") << QByteArray() << true << true << false << 0L;
    QTest::newRow("SIM:ATmega328P beside SIM")
        << QByteArray("SIM:ATmega328P") << QByteArray("SIM") << QByteArray() << true << true << false << 0L;
    QTest::newRow("SIM alias in any case")
        << QByteArray() << QByteArray("Sim:M88") << QByteArray() << true << true << false << 0L;
    QTest::newRow("unknown SIM chip")
        << QByteArray() << QByteArray("SIM:ATmega9999") << QByteArray() << true << false << false << 0L;
}

void TestSerialPort::portSituations()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, opened);
    QFETCH(QByteArray, lockFile);
    QFETCH(bool, lockDirectory);
    QFETCH(bool, opens);
    QFETCH(bool, inUse);
    QFETCH(long, holder);
    QTemporaryDir locks;
    const std::string oldDirectory = PosixSerialLine::lockDirectory();
    PosixSerialLine::setLockDirectory(lockDirectory ? QFile::encodeName(locks.path()).toStdString()
                                                    : std::string("/kiplo-no-such-directory"));
    Pty pty;
    const auto nameOf = [&](const QByteArray &name) { return name == "PTY" ? pty.slavePath : name; };
    const std::string lockPath = PosixSerialLine::lockFileFor(pty.slavePath.constData());
    if (!lockFile.isEmpty()) {
        QFile file(QString::fromStdString(lockPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lockFile == "SELF" ? QByteArray::number(qint64(getpid())).rightJustified(10, ' ') + '\n'
                                      : lockFile);
    }
    SerialPort::OpenOptions options;
    options.modemLinesOptional = true;
    options.settleMs = 0;
    SerialPort first;
    if (!held.isEmpty())
        QVERIFY(first.open(nameOf(held).constData(), 115200, options));
    SerialPort second;
    QCOMPARE(second.open(nameOf(opened).constData(), 115200, options), opens);
    QCOMPARE(second.failure().portInUse, inUse);
    QCOMPARE(second.failure().holderPid, holder == -1 ? long(getpid()) : holder);
    if (holder != 0)
        QCOMPARE(QString::fromStdString(second.failure().holderProgram), QCoreApplication::applicationName());
    QCOMPARE(second.failure().unknownSimulatedChip, !opens && !inUse);
    // Whoever holds the port owns the lock file, with its PID in the UUCP form.
    if (lockDirectory && (opens || !held.isEmpty()) && opened == "PTY") {
        QFile file(QString::fromStdString(lockPath));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::number(qint64(getpid())).rightJustified(10, ' ') + '\n');
    }
    second.close();
    first.close();
    if (lockFile != "SELF")
        QVERIFY(!QFile::exists(QString::fromStdString(lockPath)));
    PosixSerialLine::setLockDirectory(oldDirectory);
}

void TestSerialPort::closeLeavesPortFree()
{
    // TIOCEXCL must not outlive the port, or the next program is refused.
    Pty pty;
    int openError = 0;
    std::unique_ptr<PosixSerialLine> line(PosixSerialLine::open(pty.slavePath.constData(), &openError));
    QVERIFY(line);
    const int probe = ::open(pty.slavePath.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(probe >= 0); // tests run as root, whom TIOCEXCL does not stop
    int exclusive = 0;
    QCOMPARE(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
    line.reset();
    QCOMPARE(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    ::close(probe);
    QCOMPARE(QFile::exists(QString::fromStdString(PosixSerialLine::lockFileFor(pty.slavePath.constData()))),
             false);
}

void TestSerialPort::traceShowsEveryExchange()
{
    Simulator *sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    QTemporaryFile log;
    QVERIFY(log.open());
    std::FILE *out = std::fopen(QFile::encodeName(log.fileName()).constData(), "w");
    QVERIFY(out);
    SerialPort::setTrace(out);
    SerialPort port;
    QVERIFY(port.open("SIM", 115200));
    const unsigned char version[4] = {0xFF, 0x14, 0x00, 0x00};
    QVERIFY(port.write(version, 4));
    unsigned char reply[4] = {};
    QCOMPARE(port.read(reply, 4), 4);
    QVERIFY(port.spiTransfer(reply, 0xAC, 0x53, 0x00, 0x00));
    SerialPort::setTrace(nullptr);
    std::fclose(out);
    port.close();
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QRegularExpression form(QStringLiteral("^ *\\d+\\.\\d{3} ms SIM ([<>])((?: [0-9A-F]{2})+)$"));
    QStringList exchanges;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        exchanges << m.captured(1) + m.captured(2);
    }
    QCOMPARE(exchanges.mid(0, 3),
             QStringList({"> FF 14 00 00", QStringLiteral("< FF 14 ") + lines[1].right(5), "> AC 53 00 00"}));
    QVERIFY(exchanges[3].startsWith(QLatin1String("< ")));
}

void TestSerialPort::readWaitsForOwnBytesToCrossTheLine_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("14400") << 14400;
    QTest::newRow("1800") << 1800;
}

void TestSerialPort::readWaitsForOwnBytesToCrossTheLine()
{
    // Through a USB adapter the write returns at once while the block still
    // takes 32 * 10 / rate seconds to reach the bridge; its reply is not late.
    QFETCH(int, rate);
    Simulator *sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    sim->setLineRate(rate, Simulator::Adapter::Buffered);
    SerialPort port;
    QVERIFY(port.open("SIM", rate));
    const QByteArray version = fillerThenData(32, QByteArray("\xFF\x14\x00\x00", 4));
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(version.constData()), version.size()));
    unsigned char reply[4] = {};
    QCOMPARE(port.read(reply, 4), 4);
    QCOMPARE(reply[1], (unsigned char)0x14);

    // Silence is counted from the end of the block on the line: a reply that
    // never comes fails no sooner than that.
    const QByteArray filler = fillerThenData(32, QByteArray());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(filler.constData()), filler.size()));
    QCOMPARE(port.read(reply, 4), 0);
    QCOMPARE(port.failure().code, int(IoErrReceive));
    QVERIFY(timer.elapsed() >= 320000 / rate + 20);
    port.close();
    sim->factoryReset();
}

void TestSerialPort::simulatorSlowedByEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("slowed");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
}

// KIPLO_SIM_REAL_RATE=1 gives the simulated line the times of a real line
// at the port's rate: a 32-byte block and its 4-byte reply take
// 36 * 10 / 1800 s = 200 ms at 1800 baud.
void TestSerialPort::simulatorSlowedByEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, slowed);
    Simulator *sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    sim->setLineRate(0);
    if (!value.isEmpty())
        qputenv("KIPLO_SIM_REAL_RATE", value);
    SerialPort port;
    const bool opened = port.open("SIM", 1800);
    qunsetenv("KIPLO_SIM_REAL_RATE");
    QVERIFY(opened);
    const QByteArray version = fillerThenData(32, QByteArray("\xFF\x14\x00\x00", 4));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(version.constData()), version.size()));
    unsigned char reply[4] = {};
    QCOMPARE(port.read(reply, 4), 4);
    QCOMPARE(reply[1], (unsigned char)0x14);
    QCOMPARE(timer.elapsed() >= 200, slowed);
    port.close();
    sim->setLineRate(0);
    sim->factoryReset();
}

void TestSerialPort::openRefusesTooLongName()
{
    SerialPort port;
    const QByteArray longName(300, 'x');
    QVERIFY(!port.open(longName.constData(), 9600));
    QCOMPARE(port.failure().code, int(IoErrPort));
    QVERIFY(!port.isOpen());
    QVERIFY(qstrnlen(port.path(), 100) < 100);
}

void TestSerialPort::devicePaths_data()
{
    QTest::addColumn<QByteArray>("portName");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("COM1") << QByteArray("COM1") << QByteArray("/dev/ttyS0");
    QTest::newRow("COM12") << QByteArray("COM12") << QByteArray("/dev/ttyS11");
    QTest::newRow("absolute") << QByteArray("/dev/ttyUSB0") << QByteArray("/dev/ttyUSB0");
    QTest::newRow("bare name") << QByteArray("ttyACM0") << QByteArray("/dev/ttyACM0");
    QTest::newRow("COM without number") << QByteArray("COMX") << QByteArray("/dev/COMX");
    QTest::newRow("COM0 is no COM port") << QByteArray("COM0") << QByteArray("/dev/COM0");
}

void TestSerialPort::devicePaths()
{
    QFETCH(QByteArray, portName);
    QFETCH(QByteArray, path);
    char out[100];
    QVERIFY(PortName::devicePath(portName.constData(), out, sizeof out));
    QCOMPARE(QByteArray(out), path);
}

void TestSerialPort::simulatorNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("simulated");
    QTest::addColumn<QByteArray>("chip");
    QTest::newRow("SIM") << QByteArray("SIM") << true << QByteArray("ATmega328P");
    QTest::newRow("SIM:ATmega88") << QByteArray("SIM:ATmega88") << true << QByteArray("ATmega88");
    QTest::newRow("lower case") << QByteArray("sim:attiny85") << true << QByteArray("attiny85");
    QTest::newRow("unknown chip still a simulator name") << QByteArray("SIM:X") << true << QByteArray("X");
    QTest::newRow("COM3") << QByteArray("COM3") << false << QByteArray();
    QTest::newRow("SIMX") << QByteArray("SIMX") << false << QByteArray();
}

void TestSerialPort::simulatorNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, simulated);
    QFETCH(QByteArray, chip);
    std::string found;
    QCOMPARE(PortName::simulatorChip(name.constData(), &found), simulated);
    if (simulated)
        QCOMPARE(QByteArray::fromStdString(found), chip);
}

void TestSerialPort::offeredNames()
{
    // The system's ports first, then the fixed names not listed yet, then the
    // simulator; its chips are chosen apart.
    const std::vector<std::string> names = PortName::offered({"/dev/ttyUSB0", "COM3", "/dev/ttyUSB0"});
    QCOMPARE(names.size(), size_t(2 + 19 + 1));
    QCOMPARE(names[0], std::string("/dev/ttyUSB0"));
    QCOMPARE(names[1], std::string("COM3"));
    QCOMPARE(names[2], std::string("COM1"));
    QCOMPARE(names[4], std::string("COM4"));
    QCOMPARE(names[20], std::string("COM20"));
    QCOMPARE(names.back(), std::string("SIM"));
}

void TestSerialPort::ptyDataPath()
{
    Pty pty;
    QVERIFY(!pty.slavePath.isEmpty());
    SerialPort port;
    int openError = 0;
    SerialLine *line = PosixSerialLine::open(pty.slavePath.constData(), &openError);
    QVERIFY(line);
    QVERIFY(line->setLineSettings(115200));
    QVERIFY(line->setTimeouts(20, 20, 1000));
    port.adopt(line, 0);

    const QByteArray block = fillerThenData(32, QByteArray("\xFF\x14\x00\x00", 4));
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(block.constData()), block.size()));
    QCOMPARE(pty.readAll(32), block);

    QCOMPARE(::write(pty.master, "\xFF\x14\x07\x00", 4), ssize_t(4));
    unsigned char reply[4] = {};
    QCOMPARE(port.read(reply, 4), 4);
    QCOMPARE(reply[2], (unsigned char)7);

    // Only two bytes of a frame: the read fails and records the receive error.
    QCOMPARE(::write(pty.master, "\xFF\x14", 2), ssize_t(2));
    QCOMPARE(port.read(reply, 4), 0);
    QCOMPARE(port.failure().code, int(IoErrReceive));
    QVERIFY(!port.lineFailed());

    // The adapter going away is a line failure, not silence.
    ::close(pty.master);
    pty.master = -1;
    QCOMPARE(port.read(reply, 4), 0);
    QVERIFY(port.lineFailed());
}

void TestSerialPort::ptyReadEndsAfterSilence()
{
    Pty pty;
    int openError = 0;
    std::unique_ptr<PosixSerialLine> line(PosixSerialLine::open(pty.slavePath.constData(), &openError));
    QVERIFY(line);
    QVERIFY(line->setLineSettings(115200));
    QVERIFY(line->setTimeouts(20, 20, 1000));
    unsigned char buf[4];
    QElapsedTimer t;
    t.start();
    QCOMPARE(line->read(buf, 4), 0);
    const qint64 elapsed = t.nsecsElapsed() / 1000000;
    QVERIFY2(elapsed >= 19 && elapsed < 500, QByteArray::number(elapsed));
}

void TestSerialPort::ptyRatesAreReallySet_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("115200") << 115200;
    QTest::newRow("14400") << 14400;
    QTest::newRow("1800") << 1800;
    QTest::newRow("9600") << 9600;
}

void TestSerialPort::ptyRatesAreReallySet()
{
    QFETCH(int, rate);
    Pty pty;
    int openError = 0;
    std::unique_ptr<PosixSerialLine> line(PosixSerialLine::open(pty.slavePath.constData(), &openError));
    QVERIFY(line);
    QVERIFY(line->setLineSettings(rate));
    struct termios2 tio {
    };
    QCOMPARE(ioctl(line->descriptor(), TCGETS2, &tio), 0);
    QCOMPARE(int(tio.c_ospeed), rate);
    QCOMPARE(int(tio.c_ispeed), rate);
    QCOMPARE(int(tio.c_cflag & CSIZE), int(CS8));
    QVERIFY(!(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)));
    QVERIFY(!(tio.c_iflag & (IXON | IXOFF)));
}

void TestSerialPort::ptyOpenFailsOnModemLines()
{
    // A pseudo-terminal has no modem lines: clearing RTS and DTR fails, and a
    // failure after the device was opened leaves it held until close.
    Pty pty;
    SerialPort port;
    QVERIFY(!port.open(pty.slavePath.constData(), 115200));
    QCOMPARE(port.failure().code, int(IoErrPin));
    QVERIFY(port.isOpen());
    port.close();
    QVERIFY(!port.isOpen());
}

void TestSerialPort::delayIsAtLeastAsked()
{
    QElapsedTimer t;
    t.start();
    delayMicroseconds(300);
    QVERIFY(t.nsecsElapsed() >= 300000);
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
