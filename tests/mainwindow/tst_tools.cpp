// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "messagekind.h"
#include "randomimage.h"
#include "simulator.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

namespace {

std::vector<uint8_t> bytesOf(const QByteArray &image)
{
    return std::vector<uint8_t>(image.begin(), image.end());
}

QByteArray memoryOf(const std::vector<uint8_t> &memory, int size)
{
    return QByteArray(reinterpret_cast<const char *>(memory.data()), size);
}

} // namespace

// The window's tools beside writing and reading: the lock bits, Chip Erase
// on its own, the memory view.
class TestTools : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpProcess(); }
    void init()
    {
        setUpTest();
        asked.clear();
    }
    void cleanup() { tearDownTest(); }

    void lockBitsAskAndForbidReads();
    void eraseAsksFirst_data();
    void eraseAsksFirst();
    void memoryViewShowsTheDifference();
    void memoryViewShowsWhatWasRead();
    void sketchLetsTheChipGo_data();
    void sketchLetsTheChipGo();

private:
    // Answers every message box with answer; the texts shown are kept.
    void answer(QMessageBox::StandardButton button);
    QStringList asked;
};

void TestTools::answer(QMessageBox::StandardButton button)
{
    handleDialogs([this, button](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        asked << box->text();
        box->button(button)->click();
    });
}

void TestTools::lockBitsAskAndForbidReads()
{
    open();
    auto *read = window->findChild<QPushButton *>("btnReadLock");
    auto *write = window->findChild<QPushButton *>("btnWriteLock");
    QVERIFY(read && write && read->isVisible());
    click(read);
    QVERIFY(lines(AppMessage).contains(windowText("tr_msg_lockread")));
    QList<QCheckBox *> boxes;
    for (QCheckBox *box : ui()->scrFuses->widget()->findChildren<QCheckBox *>()) {
        if (box->text().contains(QRegularExpression("^[01]: LB[12] ")))
            boxes << box;
    }
    QCOMPARE(boxes.size(), 2);
    for (QCheckBox *box : qAsConst(boxes)) {
        QVERIFY(box->isChecked());
        box->setChecked(false);
    }
    unsigned char lock = 0;
    // Asked first: No writes nothing.
    answer(QMessageBox::No);
    click(write);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains("LB1"));
    QVERIFY(comThread()->readLockBits(&lock));
    QCOMPARE(int(lock), 0xFF);
    answer(QMessageBox::Yes);
    click(write);
    QVERIFY(comThread()->readLockBits(&lock));
    QCOMPARE(int(lock), 0xFC);
    QVERIFY(lines(AppMessage).contains(windowText("tr_msg_lockwrite")));

    // A read the lock bits forbid says so, and leaves no file.
    ui()->edtFlashRead->setText(filePath("locked.hex"));
    click(ui()->btnFlashRead);
    QCOMPARE(lines(Error), QStringList{windowText("tr_err_readlocked").arg("FC")});
    QVERIFY(!QFile::exists(filePath("locked.hex")));
}

void TestTools::eraseAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestTools::eraseAsksFirst()
{
    QFETCH(bool, yes);
    const QByteArray flash = randomImage(sim().flashSize(), 51);
    sim().setFlash(bytesOf(flash));
    open();
    auto *erase = window->findChild<QAction *>("actionErase");
    QVERIFY(erase && erase->isEnabled());
    answer(yes ? QMessageBox::Yes : QMessageBox::No);
    erase->trigger();
    QCOMPARE(asked.size(), 1);
    const QByteArray after = memoryOf(sim().flash(), sim().flashSize());
    QCOMPARE(after, yes ? QByteArray(sim().flashSize(), char(0xFF)) : flash);
    QCOMPARE(lines(AppMessage).contains(windowText("tr_msg_erased")), yes);
    QCOMPARE(lines(Error), QStringList());
}

// After a failed verification the view shows the image with the difference
// highlighted and selected.
void TestTools::memoryViewShowsTheDifference()
{
    const QByteArray flash = randomImage(1000, 52);
    const QString path = writeFile("image.bin", flash);
    const int address = 0x2A5;
    sim().corruptFlashWrite(address, quint8(~flash.at(address)));
    open();
    auto *dock = window->findChild<QDockWidget *>("dockMemory");
    QVERIFY(dock && !dock->isVisible());
    ui()->edtFlashWrite->setText(path);
    ui()->chkVerify->setChecked(true);
    click(ui()->btnWrite);
    QTRY_VERIFY_WITH_TIMEOUT(runningJob() == 0, 20000);
    QCOMPARE(lines(Error).size(), 1);
    QVERIFY(dock->isVisible());
    auto *table = dock->findChild<QTableView *>();
    QVERIFY(table);
    const QModelIndex current = table->currentIndex();
    QCOMPARE(current.row() * 16 + current.column() - 1, address);
    QVERIFY(current.data(Qt::BackgroundRole).isValid());
}

void TestTools::memoryViewShowsWhatWasRead()
{
    open();
    auto *dock = window->findChild<QDockWidget *>("dockMemory");
    ui()->edtEEPRead->setText(filePath("eeprom.hex"));
    click(ui()->btnEEPRead);
    QTRY_VERIFY_WITH_TIMEOUT(runningJob() == 0, 20000);
    bool titled = false;
    for (QLabel *label : dock->findChildren<QLabel *>())
        titled = titled || label->text().startsWith("EEPROM");
    QVERIFY(titled);
    auto *table = dock->findChild<QTableView *>();
    QCOMPARE(table->model()->rowCount(), sim().eepromSize() / 16);
}

QTEST_MAIN(TestTools)
// The ISP sketch holds the chip in reset while it programs it: every
// operation, whichever way it ends, lets the chip run again.
void TestTools::sketchLetsTheChipGo_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("lock read") << "lock read";
    QTest::newRow("lock write") << "lock write";
    QTest::newRow("chip erase") << "erase";
    QTest::newRow("fuse read") << "fuse read";
    QTest::newRow("image refused after the signature") << "too large";
}

void TestTools::sketchLetsTheChipGo()
{
    QFETCH(QString, operation);
    writeIni({{"config/synchmode", 3}, {"config/stk500variant", "isp"}});
    open();
    QVERIFY(sim().targetRunning());
    answer(QMessageBox::Yes);
    if (operation == "lock read")
        click(window->findChild<QPushButton *>("btnReadLock"));
    else if (operation == "lock write")
        click(window->findChild<QPushButton *>("btnWriteLock"));
    else if (operation == "erase")
        window->findChild<QAction *>("actionErase")->trigger();
    else if (operation == "fuse read")
        click(ui()->btnReadFuse);
    else {
        ui()->edtFlashWrite->setText(writeFile("big.bin", randomImage(sim().flashSize() + 1, 53)));
        click(ui()->btnWrite);
        QCOMPARE(lines(Error).size(), 1);
    }
    QVERIFY(sim().targetRunning());
}

#include "tst_tools.moc"
