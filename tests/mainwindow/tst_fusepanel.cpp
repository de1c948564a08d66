// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "devicecatalogue.h"
#include "messagekind.h"
#include "simulator.h"
#include "windowfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QtTest>

namespace {

// The fuse instructions (AC A0/A8/A4 00 value) the PC sent since the log was cleared.
QList<QByteArray> fuseWrites(const Simulator &chip)
{
    const std::vector<uint8_t> sent = chip.writtenBytes();
    QList<QByteArray> found;
    for (size_t i = 0; i + 4 <= sent.size(); i += 4) {
        if (sent[i] == 0xAC && (sent[i + 1] == 0xA0 || sent[i + 1] == 0xA8 || sent[i + 1] == 0xA4))
            found << QByteArray(reinterpret_cast<const char *>(sent.data() + i), 4);
    }
    return found;
}

QByteArray instruction(int selector, int value)
{
    return QByteArray("\xAC") + char(selector) + '\0' + char(value);
}

} // namespace

class TestFusePanel : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readFillsTheBoxes_data();
    void readFillsTheBoxes();
    void write_data();
    void write();
    void chipThatDoesNotTakeTheWrite();
    void chipWithTwoFuseBytes();
    void hexValueBox_data();
    void hexValueBox();
    void hexValueBoxesFollowTheBits();
    void updiConfigurationBytes();

private:
    void setBoxes(const QByteArray &fuses);
    QByteArray boxes() const;

    // The last message box shown.
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QString seenText;
    QString seenTitle;
    QMessageBox::StandardButtons seenButtons;
};

void TestFusePanel::initTestCase()
{
    setUpProcess();
}

void TestFusePanel::init()
{
    setUpTest();
    seenIcon = QMessageBox::NoIcon;
}

void TestFusePanel::cleanup()
{
    tearDownTest();
}

void TestFusePanel::setBoxes(const QByteArray &fuses)
{
    for (int i = 0; i < 24; ++i)
        fuseBox(i)->setChecked((quint8(fuses.at(i / 8)) >> (i % 8)) & 1);
}

QByteArray TestFusePanel::boxes() const
{
    QByteArray fuses(3, '\0');
    for (int i = 0; i < 24; ++i) {
        if (fuseBox(i)->isChecked())
            fuses[i / 8] = char(quint8(fuses.at(i / 8)) | (1u << (i % 8)));
    }
    return fuses;
}

void TestFusePanel::readFillsTheBoxes_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("lineFails");

    QTest::newRow("bridge") << 1 << false;
    QTest::newRow("SPI") << 2 << false;
    QTest::newRow("line gone: boxes kept") << 1 << true;
}

void TestFusePanel::readFillsTheBoxes()
{
    QFETCH(int, method);
    QFETCH(bool, lineFails);
    sim().setFuses({0x62, 0xDF, 0xF9});
    writeIni({{"config/synchmode", method}, {"config/spidelay", 0}});
    open();
    const QByteArray before("\x01\x02\x03", 3);
    setBoxes(before);
    const int messagesBefore = lines(AppMessage).size();
    if (lineFails)
        sim().vanishNow();

    click(ui()->btnReadFuse);
    if (lineFails) {
        QCOMPARE(lines(Error).size(), 1);
        QCOMPARE(boxes(), before);
        return;
    }
    QCOMPARE(lines(AppMessage).mid(messagesBefore), QStringList{windowText("tr_msg_fuseread")});
    QCOMPARE(lines(Error), QStringList());
    // Low bits 6, 5 and 1; every high bit but 5; extended bits 7 to 3 and 0.
    QList<int> checked;
    for (int i = 0; i < 24; ++i) {
        if (fuseBox(i)->isChecked())
            checked << i;
    }
    QCOMPARE(checked, (QList<int>{1, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 19, 20, 21, 22, 23}));
}

void TestFusePanel::write_data()
{
    QTest::addColumn<QByteArray>("fuses");
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("answer"); // to a warning
    QTest::addColumn<int>("icon");   // of the box shown, NoIcon for none
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("errors");

    const QString warning = "クロックが外部設定です。書き込んでもよろしいですか？";
    QTest::newRow("no rule") << QByteArray("\xE2\xD9\xFF") << true << 0 << int(QMessageBox::NoIcon) << ""
                             << true << QStringList();
    // The chip keeps SPIEN programmed whatever it is sent: refused before a byte is sent.
    QTest::newRow("every box checked")
        << QByteArray("\xFF\xFF\xFF") << true << 0 << int(QMessageBox::Critical)
        << "SPIENはISPでは変えられません(0のまま)。この値では書き込めません。" << false << QStringList();
    QTest::newRow("warning answered Yes") << QByteArray("\x60\xD9\xFF") << true << int(QMessageBox::Yes)
                                          << int(QMessageBox::Warning) << warning << true << QStringList();
    QTest::newRow("warning answered No") << QByteArray("\x60\xD9\xFF") << true << int(QMessageBox::No)
                                         << int(QMessageBox::Warning) << warning << false << QStringList();
    QTest::newRow("error rule") << QByteArray("\x62\x5F\xFF") << true << 0 << int(QMessageBox::Critical)
                                << "RESETが無効になっています。この設定では書き込めません。" << false
                                << QStringList();
    // The clock's warning comes first, but the reset pin's error decides.
    QTest::newRow("error behind a warning")
        << QByteArray("\x60\x59\xFF") << true << 0 << int(QMessageBox::Critical)
        << "RESETが無効になっています。この設定では書き込めません。" << false << QStringList();
    QTest::newRow("no device selected")
        << QByteArray("\xE2\xD9\xFF") << false << 0 << int(QMessageBox::Critical) << "not found" << false
        << QStringList();
}

void TestFusePanel::write()
{
    QFETCH(QByteArray, fuses);
    QFETCH(bool, device);
    QFETCH(int, answer);
    QFETCH(int, icon);
    QFETCH(QString, boxText);
    QFETCH(bool, written);
    QFETCH(QStringList, errors);
    if (boxText == "not found") {
        // The catalogue's own words for a signature it does not hold, the signature part empty.
        DeviceCatalogue catalogue;
        QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
        QCOMPARE(catalogue.checkFuses(QString(), DeviceCatalogue::FuseBits{}, &boxText), -1);
    }
    open();
    if (!device)
        ui()->cmbDevice->setCurrentIndex(-1);
    setBoxes(fuses);
    const std::array<uint8_t, 3> before = sim().fuses();
    const int messagesBefore = lines(AppMessage).size();
    handleDialogs([this, answer](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        seenIcon = box->icon();
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenButtons = box->standardButtons();
        box->button(answer ? QMessageBox::StandardButton(answer) : QMessageBox::Ok)->click();
    });
    sim().clearLog();

    click(ui()->btnWriteFuse);
    QCOMPARE(int(seenIcon), icon);
    if (icon != QMessageBox::NoIcon) {
        QCOMPARE(seenText, boxText);
        QCOMPARE(seenTitle, QString());
        QCOMPARE(seenButtons, icon == QMessageBox::Warning ? QMessageBox::Yes | QMessageBox::No
                                                           : QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(lines(Error), errors);
    if (!written) {
        QVERIFY(sim().writtenBytes().empty());
        QCOMPARE(sim().fuses(), before);
        QCOMPARE(lines(AppMessage).size(), messagesBefore);
        return;
    }
    QCOMPARE(fuseWrites(sim()),
             (QList<QByteArray>{instruction(0xA0, quint8(fuses[0])), instruction(0xA8, quint8(fuses[1])),
                                instruction(0xA4, quint8(fuses[2]))}));
    QCOMPARE(lines(AppMessage).mid(messagesBefore),
             errors.isEmpty() ? QStringList{windowText("tr_msg_fusewrite")} : QStringList());
}

void TestFusePanel::chipThatDoesNotTakeTheWrite()
{
    // RSTDISBL programmed: the chip no longer listens to serial programming,
    // though the bridge answers every instruction. The write is refused at
    // programming mode, before a fuse is sent, and the signature it then
    // reads says that no chip answers.
    sim().setFuses({0x62, 0x59, 0xFF});
    writeIni({{"config/connectonboot", false}, {"gui/devicesig", "1E950F"}});
    open();
    setBoxes(QByteArray("\xE2\xD9\xFF"));
    click(ui()->btnWriteFuse);
    QCOMPARE(
        lines(Error),
        QStringList(
            {threadText("tr_err_onport").arg("SIM", threadText("tr_err_setprg_enabled") + " 00 00 00 00"),
             windowText("tr_err_nochip").arg("000000")}));
    QVERIFY(fuseWrites(sim()).isEmpty());
    QVERIFY(!lines(AppMessage).contains(windowText("tr_msg_fusewrite")));
    QCOMPARE(sim().fuses(), (std::array<uint8_t, 3>{0x62, 0x59, 0xFF}));
}

// A chip without an extended fuse byte: its group is not shown, and only the
// bytes it has are read and written.
void TestFusePanel::chipWithTwoFuseBytes()
{
    open(QStringLiteral("SIM:ATtiny13"));
    QCOMPARE(ui()->cmbDevice->currentText(), QString("ATtiny13"));
    QStringList captions;
    for (QLabel *label : ui()->scrFuses->widget()->findChildren<QLabel *>()) {
        if (label->isVisibleTo(window.data()))
            captions << label->text();
    }
    QCOMPARE(captions, (QStringList{windowText("tr_fuse_low"), windowText("tr_fuse_high"),
                                    QCoreApplication::translate("LockPanel", "ロックビット")}));
    QVERIFY(!fuseBox(16)->isVisibleTo(window.data()));

    Simulator &chip = sim("ATtiny13");
    chip.setFuses({0x7A, 0xF9, 0xFF});
    click(ui()->btnReadFuse);
    QCOMPARE(boxes().left(2), QByteArray("\x7A\xF9"));
    setBoxes(QByteArray("\x6A\xFB\x00", 3));
    chip.clearLog();
    click(ui()->btnWriteFuse);
    QCOMPARE(fuseWrites(chip), (QList<QByteArray>{instruction(0xA0, 0x6A), instruction(0xA8, 0xFB)}));
    QCOMPARE(lines(Error), QStringList());
    QCOMPARE(int(chip.fuses()[0]), 0x6A);
}

void TestFusePanel::hexValueBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("bits");      // of the high fuse byte afterwards
    QTest::addColumn<QString>("shown"); // once the entry is left

    // The high byte was 0xD9 before; each value is one the rules let pass.
    QTest::newRow("two digits") << "DA" << 0xDA << "DA";
    QTest::newRow("lower case") << "df" << 0xDF << "DF";
    QTest::newRow("letters past F refused") << "GZ5" << 0xD9 << "D9";
    QTest::newRow("one digit is not a value") << "7" << 0xD9 << "D9";
    QTest::newRow("a third digit refused") << "DE3" << 0xDE << "DE";
    QTest::newRow("emptied") << "" << 0xD9 << "D9";
}

// Typing the byte sets its eight boxes; what is not two hex digits changes
// nothing and the box shows the bits again when it is left. A write sends
// what the boxes hold, through the rules as ever.
void TestFusePanel::hexValueBox()
{
    QFETCH(QString, typed);
    QFETCH(int, bits);
    QFETCH(QString, shown);
    open();
    setBoxes(QByteArray("\xE2\xD9\xFF"));
    auto *edit = window->findChild<QLineEdit *>("edtFuseHigh");
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("D9"));

    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QCOMPARE(quint8(boxes().at(1)), quint8(bits));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(boxes(), QByteArray("\xE2") + char(bits) + '\xFF');

    // None of these values asks or refuses.
    seenText.clear();
    handleDialogs([this](QDialog *dialog) {
        seenText = qobject_cast<QMessageBox *>(dialog)->text();
        dialog->reject();
    });
    sim().clearLog();
    click(ui()->btnWriteFuse);
    QCOMPARE(seenText, QString());
    QCOMPARE(fuseWrites(sim()).value(1), instruction(0xA8, bits));
}

// A box toggled, or a read from the chip, shows in the byte's value box;
// a chip without an extended byte has no box for it.
void TestFusePanel::hexValueBoxesFollowTheBits()
{
    open();
    const QStringList names{"edtFuseLow", "edtFuseHigh", "edtFuseExt"};
    const auto values = [&] {
        QStringList texts;
        for (const QString &name : names)
            texts << window->findChild<QLineEdit *>(name)->text();
        return texts;
    };
    setBoxes(QByteArray("\x00\x00\x00", 3));
    QCOMPARE(values(), (QStringList{"00", "00", "00"}));
    click(fuseBox(8 + 7));
    click(fuseBox(0));
    QCOMPARE(values(), (QStringList{"01", "80", "00"}));

    sim().setFuses({0x62, 0xDF, 0xF9});
    click(ui()->btnReadFuse);
    QCOMPARE(values(), (QStringList{"62", "DF", "F9"}));
    window.reset();

    open(QStringLiteral("SIM:ATtiny13"));
    QVERIFY(window->findChild<QLineEdit *>("edtFuseHigh")->isVisibleTo(window.data()));
    QVERIFY(!window->findChild<QLineEdit *>("edtFuseExt")->isVisibleTo(window.data()));
}

// A UPDI chip's configuration bytes show as named two-digit boxes, each
// with its text as tooltip and its factory value; the bits of the ISP
// bytes go out of view, and come back with a classic chip.
void TestFusePanel::updiConfigurationBytes()
{
    // No port: the chip chosen plugs no simulated board in.
    open(QStringLiteral("SIM:none"));
    auto select = [this](const QString &name) {
        ui()->cmbDevice->setCurrentIndex(ui()->cmbDevice->findText(name));
        QCOMPARE(ui()->cmbDevice->currentText(), name);
    };
    auto configBoxes = [this] {
        QStringList found;
        for (QLineEdit *edit : ui()->scrFuses->widget()->findChildren<QLineEdit *>()) {
            if (edit->objectName().startsWith(QLatin1String("edtConfig")) && edit->isVisibleTo(window.data()))
                found << edit->objectName().mid(9) + '=' + edit->text();
        }
        return found;
    };
    select(QStringLiteral("ATtiny1614"));
    QCOMPARE(configBoxes(), (QStringList{"WDTCFG=00", "BODCFG=00", "OSCCFG=02", "TCD0CFG=00", "SYSCFG0=F6",
                                         "SYSCFG1=07", "APPEND=00", "BOOTEND=00"}));
    auto *syscfg0 = window->findChild<QLineEdit *>("edtConfigSYSCFG0");
    QVERIFY(syscfg0->toolTip().startsWith(QStringLiteral("SYSCFG0 (CRCSRC")));
    QVERIFY(syscfg0->toolTip().contains(QStringLiteral("RSTPINCFG")));
    QStringList labels;
    for (QLabel *label : ui()->scrFuses->widget()->findChildren<QLabel *>()) {
        if (label->isVisibleTo(window.data()) && label->buddy() == syscfg0)
            labels << label->text() + ' ' + label->toolTip().left(7);
    }
    QCOMPARE(labels, QStringList{"SYSCFG0 SYSCFG0"});
    for (int i = 0; i < 24; ++i)
        QVERIFY(!fuseBox(i)->isVisibleTo(window.data()));
    QVERIFY(!window->findChild<QLineEdit *>("edtFuseLow")->isVisibleTo(window.data()));

    // Typed digits are the byte; one digit goes back when the box is left.
    syscfg0->setFocus();
    syscfg0->selectAll();
    QTest::keyClicks(syscfg0, "f7");
    QTest::keyClick(syscfg0, Qt::Key_Return);
    auto *bootend = window->findChild<QLineEdit *>("edtConfigBOOTEND");
    bootend->setFocus();
    bootend->selectAll();
    QTest::keyClicks(bootend, "2");
    QTest::keyClick(bootend, Qt::Key_Return);
    QCOMPARE(configBoxes().at(4), QStringLiteral("SYSCFG0=F7"));
    QCOMPARE(configBoxes().at(7), QStringLiteral("BOOTEND=00"));

    select(QStringLiteral("AVR128DA48"));
    QCOMPARE(configBoxes(), (QStringList{"WDTCFG=00", "BODCFG=00", "OSCCFG=00", "TCD0CFG=00", "SYSCFG0=C0",
                                         "SYSCFG1=00", "CODESIZE=00", "BOOTSIZE=00"}));

    select(QStringLiteral("ATmega328P"));
    QCOMPARE(configBoxes(), QStringList());
    QVERIFY(window->findChild<QLineEdit *>("edtConfigSYSCFG0") == nullptr);
    for (int i = 0; i < 24; ++i)
        QVERIFY(fuseBox(i)->isVisibleTo(window.data()));
    QVERIFY(window->findChild<QLineEdit *>("edtFuseExt")->isVisibleTo(window.data()));
}

QTEST_MAIN(TestFusePanel)
#include "tst_fusepanel.moc"
