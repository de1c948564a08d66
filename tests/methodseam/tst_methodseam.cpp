// SPDX-License-Identifier: GPL-3.0-or-later
// A programming method whose link is no serial port at all, added through the
// table alone: ComThread and the session drive it as they drive the others.
#include "comthread.h"
#include "deviceinfo.h"
#include "eventrecorder.h"
#include "hexrecord.h"
#include "programmingmethod.h"
#include "programmingsession.h"
#include "randomimage.h"
#include "resources.h"
#include "sessionsink.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// A chip held in memory, reached by name ("MEM"): what a programmer on USB
// or a network would be, with no port, no lock of a line, no modem lines.
struct MemoryChip {
    QString signature = QStringLiteral("1E950F");
    QByteArray flash;
    QByteArray eeprom;
    int opens = 0;
    int fuseCalls = 0;
};
MemoryChip memoryChip;

class MemoryMethod : public ProgrammingMethod
{
public:
    using ProgrammingMethod::ProgrammingMethod;

    bool open(const Connection &connection) override
    {
        if (connection.port != QLatin1String("MEM")) {
            errorString = QStringLiteral("no such chip: ") + connection.port;
            return false;
        }
        ++memoryChip.opens;
        opened = true;
        return true;
    }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    bool purge() override { return true; }
    QString linkName() const override { return QStringLiteral("MEM"); }
    int linkRate() const override { return 0; }
    QString linkErrorText() override { return QString(); }

    bool readSignature(QString *signature) override
    {
        *signature += memoryChip.signature;
        return true;
    }
    bool readFuses(const DeviceInfo &, unsigned char *) override
    {
        ++memoryChip.fuseCalls;
        return true;
    }
    bool chipErase() override
    {
        memoryChip.flash.fill(char(0xFF));
        return true;
    }
    bool writePage(bool flash, int offset, const char *bytes, int size) override
    {
        QByteArray &memory = flash ? memoryChip.flash : memoryChip.eeprom;
        memory.replace(offset, size, bytes, size);
        return true;
    }
    int readMemory(const ReadRequest &request, QByteArray *memory) override
    {
        const QByteArray &chip = request.flash ? memoryChip.flash : memoryChip.eeprom;
        for (const MemoryStretch &s : request.stretches)
            memory->replace(s.start, s.length, chip.mid(s.start, s.length));
        return 0;
    }

private:
    bool opened = false;
};

constexpr int memoryMode = 90;

const MethodInfo *memoryRow()
{
    static const MethodInfo *row = [] {
        MethodCapabilities can;
        can.eeprom = can.chipErase = true;
        return MethodTable::add({memoryMode, "memory", "tr_method_async", can, makeMethod<MemoryMethod>, 0});
    }();
    return row;
}

class QuietSink : public SessionSink
{
public:
    void line(Kind kind, const QString &text) override
    {
        if (kind == Kind::Error)
            errors << text;
    }
    void progress(int, int) override {}
    void received(const QByteArray &) override {}
    QStringList errors;
};

} // namespace

class TestMethodSeam : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableOffersTheAddedMethod();
    void sessionWritesAndVerifiesThroughIt();
    void whatTheRowLacksIsRefusedBeforeTheMethod_data();
    void whatTheRowLacksIsRefusedBeforeTheMethod();

private:
    QTranslator translator;
    DeviceInfo device;
};

void TestMethodSeam::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
    QVERIFY(memoryRow());
}

void TestMethodSeam::init()
{
    QuietSink sink;
    ProgrammingSession session(&sink);
    QString errorLine;
    QVERIFY(session.loadCatalogue(&errorLine));
    QVERIFY(session.catalogue().findBySignature(QStringLiteral("1E950F"), &device));
    memoryChip = MemoryChip();
    memoryChip.flash = QByteArray(device.flashSize(), char(0xFF));
    memoryChip.eeprom = QByteArray(device.eepromSize(), char(0xFF));
}

void TestMethodSeam::tableOffersTheAddedMethod()
{
    QVERIFY(MethodTable::names().contains(QStringLiteral("memory")));
    QCOMPARE(MethodTable::findByName(QStringLiteral("memory")), memoryRow());
    QVERIFY(MethodTable::variantNames(memoryMode).isEmpty());
}

void TestMethodSeam::sessionWritesAndVerifiesThroughIt()
{
    QuietSink sink;
    ProgrammingSession session(&sink);
    QString errorLine;
    QVERIFY(session.loadCatalogue(&errorLine));
    session.setDevice(device);
    Connection connection;
    connection.port = QStringLiteral("MEM");
    connection.mode = memoryMode;
    QVERIFY2(session.open(connection), qPrintable(sink.errors.join('\n')));
    QCOMPARE(session.method(), memoryRow());

    const QByteArray image = randomImage(3000, 7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int offset = 0; offset < image.size(); offset += 16)
        file.write(hexRecord(offset, image.mid(offset, 16)));
    file.write(":00000001FF\n");
    file.close();

    QSignalSpy finished(&session, &ProgrammingSession::finished);
    QVERIFY2(session.write(path, QString(), true), qPrintable(sink.errors.join('\n')));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(memoryChip.flash.left(image.size()), image);
    QCOMPARE(session.report().lastTransfer, ProgrammingSession::Report::Transfer::Write);
    QVERIFY(!session.report().verified.isEmpty());
    QVERIFY(sink.errors.isEmpty());
}

void TestMethodSeam::whatTheRowLacksIsRefusedBeforeTheMethod_data()
{
    QTest::addColumn<int>("capability");
    QTest::newRow("fuses") << int(Capability::Fuses);
    QTest::newRow("pins") << int(Capability::Pins);
    QTest::newRow("reset") << int(Capability::TargetControl);
    QTest::newRow("monitor") << int(Capability::Monitor);
}

void TestMethodSeam::whatTheRowLacksIsRefusedBeforeTheMethod()
{
    QFETCH(int, capability);
    const auto what = Capability(capability);
    ComThread com;
    com.setDevice(device);
    Connection connection;
    connection.port = QStringLiteral("MEM");
    connection.mode = memoryMode;
    QVERIFY(com.openPort(connection));
    unsigned char fuses[3] = {};
    const int levels[4] = {};
    bool done = true;
    switch (what) {
    case Capability::Fuses:
        done = com.readFuses(fuses);
        break;
    case Capability::Pins:
        done = com.setPinLevels(levels);
        break;
    case Capability::TargetControl:
        done = com.resetTarget(true);
        break;
    default:
        done = com.startMonitor();
        break;
    }
    QVERIFY(!done);
    QCOMPARE(com.lastErrorText(), MethodTable::refusal(memoryRow(), what));
    QCOMPARE(memoryChip.fuseCalls, 0);
}

QTEST_MAIN(TestMethodSeam)
#include "tst_methodseam.moc"
