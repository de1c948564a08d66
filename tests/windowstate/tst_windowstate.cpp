// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowstate.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using FuseBits = WindowState::FuseBits;
Q_DECLARE_METATYPE(FuseBits)

namespace {

FuseBits bitsAt(std::initializer_list<int> indexes)
{
    FuseBits bits{};
    for (int i : indexes)
        bits[size_t(i)] = true;
    return bits;
}

} // namespace

class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingKeysGiveDefaults();
    void fuseTextToBits_data();
    void fuseTextToBits();
    void roundTrip();

private:
    QString iniFile() const { return dir->filePath(QStringLiteral("kiplo.ini")); }
    QScopedPointer<QTemporaryDir> dir;
};

void TestWindowState::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestWindowState::missingKeysGiveDefaults()
{
    QSettings file(iniFile(), QSettings::IniFormat);
    WindowState state;
    state.load(file);
    QCOMPARE(state.size, QSize(400, 400));
    QVERIFY(state.splitterH.isEmpty());
    QVERIFY(state.flashWrite.isEmpty());
    QVERIFY(!state.eepromWriteChecked);
    QVERIFY(!state.verifyChecked);
    QCOMPARE(state.fuses, FuseBits{});
    QVERIFY(state.showReceived && state.showSended && state.showAppMessage && state.showError);
    QCOMPARE(state.deviceSignature.toString(), QString());
}

void TestWindowState::fuseTextToBits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FuseBits>("bits");

    QTest::newRow("the 32-character default") << QString(32, '0') << FuseBits{};
    QTest::newRow("empty") << QString() << FuseBits{};
    QTest::newRow("24 characters, index = group * 8 + bit")
        << "100000010000000000000001" << bitsAt({0, 7, 23});
    QTest::newRow("shorter text checks only what it holds") << "0110" << bitsAt({1, 2});
    QTest::newRow("anything but 1 is 0") << "1x1 1" << bitsAt({0, 2, 4});
    QTest::newRow("beyond 24 characters is ignored") << QString(24, '0') + "11111111" << FuseBits{};
}

void TestWindowState::fuseTextToBits()
{
    QFETCH(QString, text);
    QFETCH(FuseBits, bits);
    QCOMPARE(WindowState::fuseBitsFromText(text), bits);
    // Written back, always 24 characters.
    QCOMPARE(WindowState::fuseText(bits).size(), 24);
    QCOMPARE(WindowState::fuseBitsFromText(WindowState::fuseText(bits)), bits);
}

void TestWindowState::roundTrip()
{
    WindowState saved;
    saved.size = QSize(812, 633);
    saved.splitterH = QByteArray("\x00\xff\x01=", 4);
    saved.flashWrite = "C:/fw/main.hex";
    saved.eepromRead = "eeprom out.hex";
    saved.eepromWriteChecked = true;
    saved.fuses = bitsAt({3, 12});
    saved.showSended = false;
    saved.deviceSignature = "1E950F";
    {
        QSettings file(iniFile(), QSettings::IniFormat);
        saved.save(file);
    }
    QSettings file(iniFile(), QSettings::IniFormat);
    QCOMPARE(file.value("gui/fuse").toString(), QString("000100000000100000000000"));
    WindowState loaded;
    loaded.load(file);
    QCOMPARE(loaded.size, saved.size);
    QCOMPARE(loaded.splitterH, saved.splitterH);
    QCOMPARE(loaded.splitterV, QByteArray());
    QCOMPARE(loaded.flashWrite, saved.flashWrite);
    QCOMPARE(loaded.eepromRead, saved.eepromRead);
    QVERIFY(loaded.eepromWriteChecked);
    QVERIFY(!loaded.verifyChecked);
    QCOMPARE(loaded.fuses, saved.fuses);
    QVERIFY(!loaded.showSended);
    QVERIFY(loaded.showError);
    QCOMPARE(loaded.deviceSignature.toString(), QString("1E950F"));

    // No device selected: an invalid value, which no signature matches.
    saved.deviceSignature = QVariant();
    saved.save(file);
    loaded.load(file);
    QCOMPARE(loaded.deviceSignature.toString(), QString());
}

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_windowstate.moc"
