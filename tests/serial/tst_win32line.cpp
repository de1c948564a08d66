// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialline.h"
#include "serialport.h"

#include <QElapsedTimer>
#include <QtTest>

// The Win32 line on a real COM port: under Wine, a port whose device is a
// pseudo-terminal with simpty's bridge behind it (KIPLO_TEST_BRIDGE_PORT
// names it, e.g. COM9). A pseudo-terminal has no modem lines.
class TestWin32Line : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openWithoutModemLines_data();
    void openWithoutModemLines();
    void answerWholeThenSilence();
    void missingPortNamesItsPath();

private:
    QByteArray bridgePort;
};

void TestWin32Line::init()
{
    bridgePort = qgetenv("KIPLO_TEST_BRIDGE_PORT");
    if (bridgePort.isEmpty() && QByteArray(QTest::currentTestFunction()) != "missingPortNamesItsPath")
        QSKIP("KIPLO_TEST_BRIDGE_PORT names no port with a bridge behind it");
}

void TestWin32Line::openWithoutModemLines_data()
{
    QTest::addColumn<bool>("modemLinesOptional");
    QTest::addColumn<bool>("opens");
    QTest::newRow("modem lines required") << false << false;
    QTest::newRow("modem lines optional") << true << true;
}

void TestWin32Line::openWithoutModemLines()
{
    QFETCH(bool, modemLinesOptional);
    QFETCH(bool, opens);
    SerialPort port;
    SerialPort::OpenOptions options;
    options.modemLinesOptional = modemLinesOptional;
    options.settleMs = 10;
    QCOMPARE(port.open(bridgePort.constData(), 115200, options), opens);
    QCOMPARE(QByteArray(port.path()), "\\\\.\\" + bridgePort);
    if (opens) {
        QVERIFY(!port.hasModemLines());
    } else {
        // Clearing RTS failed as the pseudo-terminal answers every modem-line call.
        QCOMPARE(port.failure().code, int(IoErrPin));
    }
}

void TestWin32Line::answerWholeThenSilence()
{
    SerialPort port;
    SerialPort::OpenOptions options;
    options.modemLinesOptional = true;
    options.settleMs = 10;
    QVERIFY(port.open(bridgePort.constData(), 115200, options));

    // The bridge's version command after seven filler frames: one 4-byte answer.
    QByteArray block;
    for (int i = 0; i < 7; ++i)
        block.append("\xFF\xFF\xCC\xAA", 4);
    block.append("\xFF\x14\x00\x00", 4);
    QVERIFY(port.write(reinterpret_cast<const unsigned char *>(block.constData()), block.size()));
    unsigned char answer[4] = {};
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.read(answer, 4), 4);
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(answer[0], 0xFF);
    QCOMPARE(answer[1], 0x14);

    // Nothing more comes: the read ends after the read interval of silence.
    timer.restart();
    QCOMPARE(port.read(answer, 4), 0);
    const qint64 silentMs = timer.elapsed();
    QCOMPARE(port.failure().code, int(IoErrReceive));
    QVERIFY2(silentMs >= 15 && silentMs < 500, qPrintable(QString::number(silentMs)));
}

void TestWin32Line::missingPortNamesItsPath()
{
    SerialPort port;
    QVERIFY(!port.open("COM250", 115200));
    QCOMPARE(port.failure().code, int(IoErrPort));
    QVERIFY(!port.isOpen());
    QCOMPARE(QByteArray(port.path()), QByteArray("\\\\.\\COM250"));
    QVERIFY(port.failure().system != 0);
    QVERIFY(!port.failure().systemText().empty());
}

QTEST_GUILESS_MAIN(TestWin32Line)
#include "tst_win32line.moc"
