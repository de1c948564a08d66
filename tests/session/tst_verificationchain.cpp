// SPDX-License-Identifier: GPL-3.0-or-later
#include "comtestsupport.h"
#include "eventrecorder.h"
#include "randomimage.h"
#include "resources.h"
#include "verificationchain.h"

#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

QString windowText(const char *key)
{
    return QCoreApplication::translate("Messages", key);
}

} // namespace

// Against the simulated ATmega328P (pages of 128 bytes) through the bridge.
class TestVerificationChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readsWhatItCompares_data();
    void readsWhatItCompares();
    void flashThenEeprom_data();
    void flashThenEeprom();
    void startFailureEmptiesTheChain();

private:
    // Runs the chain to its end; the outcomes, and the progress total of each read.
    QList<VerificationChain::Outcome> run(VerificationChain &chain, QList<int> *totals);

    QTranslator translator;
    Simulator *sim = nullptr;
    DeviceInfo info;
    std::unique_ptr<ComThread> com;
};

void TestVerificationChain::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestVerificationChain::init()
{
    sim = Simulator::get("ATmega328P");
    sim->factoryReset();
    info = simDeviceInfo(*sim);
    com.reset(new ComThread);
    com->setDevice(info);
    QVERIFY(com->openPort({QStringLiteral("SIM"), 115200, SynchMode::Async, 0, 0}));
    QVERIFY(com->resetTarget(false));
}

QList<VerificationChain::Outcome> TestVerificationChain::run(VerificationChain &chain, QList<int> *totals)
{
    QList<VerificationChain::Outcome> outcomes;
    while (!chain.isEmpty()) {
        EventRecorder recorder(com.get());
        if (!chain.startNext(com.get()) || !recorder.waitFinished())
            break;
        totals->append(recorder.reports.size() > 1 ? recorder.reports.at(recorder.reports.size() - 2).total
                                                   : -1);
        outcomes << chain.finish(recorder.reports.last().data);
    }
    return outcomes;
}

void TestVerificationChain::readsWhatItCompares_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("total");

    const QByteArray code = randomImage(256, 1);
    // A dump padded with blank pages: the write sent two pages, the
    // verification reads them and takes the erased rest as it is.
    QTest::newRow("written, blank pages at the end") << code + QByteArray(128, char(0xFF)) << true << 256;
    QTest::newRow("written, nothing but 0xFF") << QByteArray(300, char(0xFF)) << true << 0;
    QTest::newRow("written, a blank page between")
        << code + QByteArray(128, char(0xFF)) + randomImage(10, 2) << true << 384;
    // Without a write the chip may hold anything: every byte of the image.
    QTest::newRow("not written") << code + QByteArray(128, char(0xFF)) << false << 384;
}

void TestVerificationChain::readsWhatItCompares()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, written);
    QFETCH(int, total);
    sim->setFlash(bytesOf(image));

    VerificationChain chain;
    chain.begin(image, "image.bin", QByteArray(), QString(), written, info.flashPageSize);
    QVERIFY(chain.nextIsFlash());
    QList<int> totals;
    const QList<VerificationChain::Outcome> outcomes = run(chain, &totals);
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes.first().comparison.matches());
    QCOMPARE(outcomes.first().line, windowText("tr_msg_verify_success") + "image.bin");
    QCOMPARE(outcomes.first().bytes, image.size());
    QCOMPARE(totals, QList<int>{total});
}

void TestVerificationChain::flashThenEeprom_data()
{
    QTest::addColumn<int>("flashFault"); // an address whose byte the chip holds otherwise, or -1
    QTest::addColumn<int>("eepromFault");
    QTest::addColumn<int>("outcomes");

    QTest::newRow("both match") << -1 << -1 << 2;
    QTest::newRow("flash differs: EEPROM not read") << 0x123 << -1 << 1;
    QTest::newRow("EEPROM differs") << -1 << 99 << 2;
}

void TestVerificationChain::flashThenEeprom()
{
    QFETCH(int, flashFault);
    QFETCH(int, eepromFault);
    QFETCH(int, outcomes);
    const QByteArray flash = randomImage(1000, 3);
    const QByteArray eeprom = randomImage(100, 4);
    QByteArray flashHeld = flash;
    QByteArray eepromHeld = eeprom;
    if (flashFault >= 0)
        flashHeld[flashFault] = char(~flash.at(flashFault));
    if (eepromFault >= 0)
        eepromHeld[eepromFault] = char(~eeprom.at(eepromFault));
    sim->setFlash(bytesOf(flashHeld));
    sim->setEeprom(bytesOf(eepromHeld));

    VerificationChain chain;
    chain.begin(flash, "f.bin", eeprom, "e.bin", true, info.flashPageSize);
    QList<int> totals;
    const QList<VerificationChain::Outcome> done = run(chain, &totals);
    QCOMPARE(done.size(), outcomes);
    QVERIFY(chain.isEmpty());
    QVERIFY(done.first().flash);
    if (outcomes == 2) {
        QVERIFY(!done.last().flash);
        QCOMPARE(totals.last(), 100); // the EEPROM image's length, not the whole memory
    }
    const int fault = flashFault >= 0 ? flashFault : eepromFault;
    const VerificationChain::Outcome &last = done.last();
    if (fault < 0) {
        QCOMPARE(last.line, windowText("tr_msg_verify_success") + "e.bin");
        return;
    }
    const QByteArray &image = last.flash ? flash : eeprom;
    QCOMPARE(last.comparison.firstAddress, fault);
    QCOMPARE(last.comparison.differences, 1);
    QCOMPARE(last.line, windowText("tr_msg_verify_failed") + (last.flash ? "f.bin" : "e.bin") + ' ' +
                            windowText("tr_msg_verify_mismatch")
                                .arg(QString::asprintf("%04X", fault),
                                     QString::asprintf("%02X", quint8(~image.at(fault))),
                                     QString::asprintf("%02X", quint8(image.at(fault))))
                                .arg(1));
}

void TestVerificationChain::startFailureEmptiesTheChain()
{
    com->closePort();
    VerificationChain chain;
    chain.begin(randomImage(10, 5), "f.bin", randomImage(10, 6), "e.bin", true, info.flashPageSize);
    EventRecorder recorder(com.get());
    QVERIFY(!chain.startNext(com.get()));
    QVERIFY(chain.isEmpty());
    QCOMPARE(com->lastErrorText(), QCoreApplication::translate("ComThread", "tr_err_ionotopend"));
}

QTEST_GUILESS_MAIN(TestVerificationChain)
#include "tst_verificationchain.moc"
