// SPDX-License-Identifier: GPL-3.0-or-later
// The fuse rules a session applies before anything is sent, for ISP chips
// and for UPDI chips' configuration bytes; no port is needed to judge.
#include "programmingsession.h"
#include "resources.h"
#include "sessionsink.h"

#include <QTranslator>
#include <QtTest>

namespace {

class NoSink : public SessionSink
{
public:
    void line(Kind, const QString &) override {}
    void progress(int, int) override {}
    void received(const QByteArray &) override {}
};

const QString pinMessage =
    QStringLiteral("UPDIピンがUPDIでなくなります(GPIOまたはRESET)。USBシリアルのUPDIでは以後つながらず、"
                   "戻せるのは高電圧UPDIプログラマだけです。書き込んでもよろしいですか？");

} // namespace

class TestProgrammingSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkFuses_data();
    void checkFuses();

private:
    NoSink sink;
    QTranslator translator;
};

void TestProgrammingSession::initTestCase()
{
    initKiploResources();
    QVERIFY(installKiploTranslation(&translator, QStringLiteral("ja")));
}

void TestProgrammingSession::checkFuses_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("fuses");
    QTest::addColumn<int>("verdict");
    // Each line of the message: the pin rule's text, or what a section
    // question must contain.
    QTest::addColumn<QStringList>("lines");
    const int write = int(ProgrammingSession::FuseVerdict::Write);
    const int ask = int(ProgrammingSession::FuseVerdict::Ask);
    const int refuse = int(ProgrammingSession::FuseVerdict::Refuse);
    const QByteArray tiny = QByteArray::fromHex("00000200f6070000");
    auto with = [](QByteArray bytes, int index, int value) {
        bytes[index] = char(value);
        return bytes;
    };
    QTest::newRow("ATmega88 factory")
        << "ATmega88" << QByteArray::fromHex("62dff9") << write << QStringList();
    QTest::newRow("ATmega88 reset disabled")
        << "ATmega88" << QByteArray::fromHex("625ff9") << refuse
        << QStringList{QStringLiteral("RESETが無効になっています。この設定では書き込めません。")};
    QTest::newRow("ATtiny1614 factory") << "ATtiny1614" << tiny << write << QStringList();
    QTest::newRow("ATtiny1614 UPDI pin GPIO")
        << "ATtiny1614" << with(tiny, 4, 0xF2) << ask << QStringList{pinMessage};
    QTest::newRow("ATtiny1614 UPDI pin RESET")
        << "ATtiny1614" << with(tiny, 4, 0xFA) << ask << QStringList{pinMessage};
    QTest::newRow("ATtiny1614 EESAVE only") << "ATtiny1614" << with(tiny, 4, 0xF7) << write << QStringList();
    QTest::newRow("ATtiny1614 boot section")
        << "ATtiny1614" << with(tiny, 7, 2) << ask << QStringList{"BOOTEND=2"};
    QTest::newRow("ATtiny1614 pin and boot section")
        << "ATtiny1614" << with(with(tiny, 4, 0xF2), 7, 2) << ask << QStringList{pinMessage, "BOOTEND=2"};
    QTest::newRow("ATmega4809 PF6 as RESET, UPDI pin its own")
        << "ATmega4809" << QByteArray::fromHex("000002c8070000") << write << QStringList();
    QTest::newRow("AVR128DA48 PF6 as RESET")
        << "AVR128DA48" << QByteArray::fromHex("00000000c8000000") << write << QStringList();
    QTest::newRow("AVR16DD14 UPDI pin GPIO")
        << "AVR16DD14" << QByteArray::fromHex("00000000c0080000") << ask << QStringList{pinMessage};
    QTest::newRow("AVR16DD14 UPDI pin kept, PF6 RESET")
        << "AVR16DD14" << QByteArray::fromHex("00000000d8080000") << write << QStringList();
    QTest::newRow("AVR64EA48 UPDI pin GPIO")
        << "AVR64EA48" << QByteArray::fromHex("000000c0000000") << ask << QStringList{pinMessage};
}

void TestProgrammingSession::checkFuses()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, fuses);
    QFETCH(QStringList, lines);
    ProgrammingSession session(&sink);
    QString error;
    QVERIFY(session.loadCatalogue(&error));
    DeviceInfo info;
    QVERIFY(session.catalogue().findByName(device, &info));
    QCOMPARE(fuses.size(), info.fuseByteCount());
    session.setDevice(info);
    QString message;
    QTEST(int(session.checkFuses(fuses, &message)), "verdict");
    const QStringList said = message.isEmpty() ? QStringList() : message.split(QLatin1Char('\n'));
    QCOMPARE(said.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(said.at(i) == lines.at(i) || (lines.at(i).contains('=') && said.at(i).contains(lines.at(i))),
                 qPrintable(said.at(i)));
}

QTEST_GUILESS_MAIN(TestProgrammingSession)
#include "tst_programmingsession.moc"
