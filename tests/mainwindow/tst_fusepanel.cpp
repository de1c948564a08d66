#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "devicecatalogue.h"
#include "messagekind.h"
#include "simulator.h"
#include "windowfixture.h"

#include <QLabel>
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
    QCOMPARE(lines(Error),
             QStringList({threadText("tr_err_onport").arg("SIM", threadText("tr_err_setprg_enabled") + " 00 00 00 00"),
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

QTEST_MAIN(TestFusePanel)
#include "tst_fusepanel.moc"
