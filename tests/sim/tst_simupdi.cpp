// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated UPDI chip at the level of its instructions: the echo on the
// shared wire, the frames and rates it takes, the BREAK, the keys, the reset
// and the lock.
#include "serialline.h"
#include "simline.h"
#include "simulator.h"

#include <QtTest>

#include <memory>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The chip on a line set up as the UPDI takes it.
struct Wire {
    explicit Wire(const char *chip = "ATtiny1614")
        : sim(Simulator::get(chip)), line(openSimulatorLine(chip, Simulator::Board::Updi))
    {
        line->setTimeouts(20, 0, 0);
        line->setFraming(SerialLine::Framing::EightEven2);
        line->setLineSettings(115200);
        line->sendBreak(25);
        line->sendBreak(25);
    }
    ~Wire()
    {
        line.reset();
        sim->factoryReset();
    }
    // Sends out; what came back after its echo, which must be whole.
    QByteArray send(const QByteArray &out, int answer = 0)
    {
        line->write(reinterpret_cast<const unsigned char *>(out.constData()), out.size());
        QByteArray in(out.size() + answer + 1, '\0');
        const int n = line->read(reinterpret_cast<unsigned char *>(in.data()), in.size());
        in.resize(std::max(n, 0));
        if (!in.startsWith(out))
            return QByteArray("no echo");
        return in.mid(out.size());
    }
    QByteArray enterProgramming()
    {
        send(bytes({0x55, 0xC2, 0x08})); // RSD: no ACKs
        send(bytes({0x55, 0xE0}) + QByteArray(" gorPMVN"));
        send(bytes({0x55, 0xC8, 0x59, 0x55, 0xC8, 0x00}));
        return send(bytes({0x55, 0x8B}), 1);
    }
    Simulator *sim;
    std::unique_ptr<SerialLine> line;
};

} // namespace

class TestSimUpdi : public QObject
{
    Q_OBJECT

private slots:
    void framesAndRates_data();
    void framesAndRates();
    void breakEndsInstruction_data();
    void breakEndsInstruction();
    void informationBlockAndSignature();
    void lockedChipAnswersOnlyItsKeys();
    void disabledUntilBreak();
};

void TestSimUpdi::framesAndRates_data()
{
    QTest::addColumn<bool>("evenParity");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("clock");    // ASI_CTRLA written first at 115200; -1: none
    QTest::addColumn<bool>("answers"); // LDCS STATUSA answered after the echo
    QTest::newRow("8E2 at 115200") << true << 115200 << -1 << true;
    QTest::newRow("8N1: parity errors") << false << 115200 << -1 << false;
    QTest::newRow("460800 on the default 4 MHz") << true << 460800 << -1 << false;
    QTest::newRow("460800 at 8 MHz") << true << 460800 << 2 << true;
    QTest::newRow("921600 at 8 MHz") << true << 921600 << 2 << false;
    QTest::newRow("921600 at 16 MHz") << true << 921600 << 1 << true;
}

void TestSimUpdi::framesAndRates()
{
    QFETCH(bool, evenParity);
    QFETCH(int, baud);
    QFETCH(int, clock);
    QFETCH(bool, answers);
    Wire wire;
    if (clock >= 0)
        QCOMPARE(wire.send(bytes({0x55, 0xC9, clock})), QByteArray());
    wire.line->setFraming(evenParity ? SerialLine::Framing::EightEven2 : SerialLine::Framing::EightNone1);
    wire.line->setLineSettings(baud);
    // The echo comes whatever the chip makes of the frame.
    QCOMPARE(wire.send(bytes({0x55, 0x80}), 1), answers ? bytes({0x10}) : QByteArray());
}

void TestSimUpdi::breakEndsInstruction_data()
{
    QTest::addColumn<bool>("slowZero"); // a 0x00 at 300 baud instead of the break call
    QTest::newRow("break call") << false;
    QTest::newRow("0x00 at 300 baud") << true;
}

void TestSimUpdi::breakEndsInstruction()
{
    QFETCH(bool, slowZero);
    Wire wire;
    // A KEY cut after three of its eight bytes: the next ones are its own.
    QCOMPARE(wire.send(bytes({0x55, 0xE0, 0x20, 0x67, 0x6F})), QByteArray());
    QCOMPARE(wire.send(bytes({0x55, 0x80}), 1), QByteArray());
    for (int i = 0; i < 2; ++i) {
        if (slowZero) {
            wire.line->setLineSettings(300);
            QCOMPARE(wire.send(bytes({0x00})), QByteArray());
            wire.line->setLineSettings(115200);
        } else {
            QVERIFY(wire.line->sendBreak(25));
        }
    }
    QCOMPARE(wire.send(bytes({0x55, 0x80}), 1), bytes({0x10}));
}

void TestSimUpdi::informationBlockAndSignature()
{
    Wire wire("AVR128DA48");
    QCOMPARE(wire.send(bytes({0x55, 0xE5}), 16), QByteArray("AVR     P:2D:1-3"));
    // Memory is read only in programming mode's reach: the NVMProg key and
    // a reset through ASI_RESET_REQ.
    QCOMPARE(wire.enterProgramming(), bytes({0x08}));
    // LD with the pointer post-incremented, repeated: the signature row.
    QCOMPARE(wire.send(bytes({0x55, 0x69, 0x00, 0x11, 0x55, 0xA0, 0x02, 0x55, 0x24}), 3),
             bytes({0x1E, 0x97, 0x08}));
    // The flash from 0x800000, a 24-bit address.
    wire.sim->setFlash({0x12, 0x34});
    QCOMPARE(wire.send(bytes({0x55, 0x08, 0x01, 0x00, 0x80}), 1), bytes({0x34}));
}

void TestSimUpdi::lockedChipAnswersOnlyItsKeys()
{
    Wire wire;
    wire.sim->setFlash({0xAB});
    wire.sim->setUpdiLocked(true);
    QCOMPARE(wire.enterProgramming(), bytes({0x01}));
    QCOMPARE(wire.send(bytes({0x55, 0x04, 0x00, 0x80}), 1), QByteArray());
    // The erase key and a reset: erased and unlocked.
    wire.send(bytes({0x55, 0xE0}) + QByteArray("esarEMVN"));
    QCOMPARE(wire.send(bytes({0x55, 0x87}), 1), bytes({0x08}));
    wire.send(bytes({0x55, 0xC8, 0x59, 0x55, 0xC8, 0x00}));
    QVERIFY(!wire.sim->updiLocked());
    QCOMPARE(int(wire.sim->flash().at(0)), 0xFF);
    QCOMPARE(wire.send(bytes({0x55, 0x8B}), 1), bytes({0x00}));
}

void TestSimUpdi::disabledUntilBreak()
{
    Wire wire;
    QCOMPARE(wire.enterProgramming(), bytes({0x08}));
    QVERIFY(!wire.sim->targetRunning());
    // Reset out of programming, and the UPDI disabled: the chip runs.
    wire.send(bytes({0x55, 0xC8, 0x59, 0x55, 0xC8, 0x00, 0x55, 0xC3, 0x0C}));
    QVERIFY(wire.sim->targetRunning());
    QCOMPARE(wire.send(bytes({0x55, 0x80}), 1), QByteArray());
    QVERIFY(wire.line->sendBreak(25));
    QCOMPARE(wire.send(bytes({0x55, 0x80}), 1), bytes({0x10}));
}

QTEST_GUILESS_MAIN(TestSimUpdi)
#include "tst_simupdi.moc"
