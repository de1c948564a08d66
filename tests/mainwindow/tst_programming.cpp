// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "hexreader.h"
#include "messagekind.h"
#include "randomimage.h"
#include "simulator.h"
#include "windowfixture.h"

#include <QFileDialog>
#include <QMimeData>
#include <QProgressBar>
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

// The image an Intel HEX file describes.
QByteArray hexImage(const QByteArray &text)
{
    QByteArray buffer(65536, '\0');
    const int size = parseHex(text, reinterpret_cast<unsigned char *>(buffer.data()), 65536);
    return buffer.left(qMax(size, 0));
}

// Whether the bridge was told to erase the chip since the log was cleared.
bool chipErased(const Simulator &chip)
{
    const std::vector<uint8_t> sent = chip.writtenBytes();
    for (size_t i = 0; i + 4 <= sent.size(); i += 4) {
        if (sent[i] == 0xAC && sent[i + 1] == 0x80)
            return true;
    }
    return false;
}

// Notes, as each ThreadEvent reaches the window and before the window handles
// it, whether the programming controls were enabled.
class ControlsWatch : public QObject
{
public:
    // Watches the reports of the communication thread's jobs as they arrive.
    ControlsWatch(QObject *thread, QWidget *control) : control(control) { thread->installEventFilter(this); }

    QList<bool> enabled;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == ThreadEvent::eventType)
            enabled << control->isEnabled();
        return false;
    }

private:
    QWidget *control;
};

} // namespace

class TestProgramming : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writeAndVerify_data();
    void writeAndVerify();
    void mismatchNamesTheAddress();
    void verificationReadsWhatItCompares();
    void imageRefused_data();
    void imageRefused();
    void elfEepromGoesWithTheBox_data();
    void elfEepromGoesWithTheBox();
    void verificationThatCannotStart();
    void readIntoFile_data();
    void readIntoFile();
    void readRefused_data();
    void readRefused();
    void readKeepsFileWhenPortVanishes();
    void startsTargetAfterWriting_data();
    void startsTargetAfterWriting();
    void bootLoaderBoardBecomesAConsole();
    void fileChoosers_data();
    void fileChoosers();
    void droppedFiles_data();
    void droppedFiles();

private:
    // Writes with the given fields and boxes, and waits until the controls come back.
    void write(const QString &flashPath, const QString &eepromPath, bool verify);
};

void TestProgramming::initTestCase()
{
    setUpProcess();
}

void TestProgramming::init()
{
    setUpTest();
}

void TestProgramming::cleanup()
{
    tearDownTest();
}

void TestProgramming::write(const QString &flashPath, const QString &eepromPath, bool verify)
{
    ui()->edtFlashWrite->setText(flashPath);
    ui()->edtEEPWrite->setText(eepromPath);
    ui()->chkEEPWrite->setChecked(!eepromPath.isEmpty());
    ui()->chkVerify->setChecked(verify);
    click(ui()->btnWrite);
    // A target started after the write holds the controls in its turn.
    QTRY_VERIFY_WITH_TIMEOUT(runningJob() == 0 || runningJob() == ComThread::Monitor, 60000);
}

void TestProgramming::writeAndVerify_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("eeprom");

    QTest::newRow("raw binary of 1024 bytes, with EEPROM") << 1 << QString() << "ATmega328P" << false << true;
    QTest::newRow("Intel HEX") << 1 << QString() << "ATmega328P" << true << false;
    QTest::newRow("SPI, raw binary") << 2 << QString() << "ATtiny2313" << false << false;
    QTest::newRow("SPI, with EEPROM") << 2 << QString() << "ATmega88" << false << true;
    QTest::newRow("STK500 boot loader, Intel HEX, with EEPROM") << 3 << "bootloader"
                                                                << "ATmega328P" << true << true;
    QTest::newRow("STK500 ISP sketch, with EEPROM") << 3 << "isp"
                                                    << "ATmega88" << false << true;
}

void TestProgramming::writeAndVerify()
{
    QFETCH(int, method);
    QFETCH(QString, variant);
    QFETCH(QString, chip);
    QFETCH(bool, hex);
    QFETCH(bool, eeprom);
    Simulator &target = sim(chip.toLatin1().constData());
    const QByteArray before = randomImage(target.flashSize(), 1);
    target.setFlash(bytesOf(before));
    QByteArray flash = randomImage(1024, 2);
    QString flashPath = writeFile("image.bin", flash);
    if (hex) {
        flashPath = QStringLiteral(KIPLO_SAMPLE_HEX);
        flash = hexImage(readFile(flashPath));
    }
    const QByteArray eepromImage = randomImage(100, 3);
    const QString eepromPath = eeprom ? writeFile("data.eep", eepromImage) : QString();
    writeIni({{"config/synchmode", method}, {"config/stk500variant", variant}, {"config/spidelay", 0}});
    open("SIM:" + chip);
    const int messagesBefore = lines(AppMessage).size();
    ControlsWatch watch(comThread(), ui()->btnWrite);

    write(flashPath, eepromPath, true);
    QStringList expected{windowText("tr_write_bytes").arg(flash.size()),
                         windowText("tr_msg_verify_success") + flashPath};
    if (eeprom)
        expected << windowText("tr_msg_verify_success") + eepromPath;
    QCOMPARE(lines(AppMessage).mid(messagesBefore), expected);
    QCOMPARE(lines(Error), QStringList());
    // Disabled through the whole chain, back after its last event.
    QVERIFY(watch.enabled.size() > 3);
    QVERIFY(!watch.enabled.contains(true));
    QVERIFY(ui()->chkVerify->isEnabled());
    QVERIFY(!progressBar()->isVisible());
    QCOMPARE(runningJob(), 0);
    // Erased first, the image written byte for byte, the rest blank; through
    // a boot loader, the pages the image does not name as they were.
    const QByteArray memory = memoryOf(target.flash(), target.flashSize());
    QCOMPARE(memory.left(flash.size()), flash);
    const int pagesEnd =
        (flash.size() + target.flashPageSize() - 1) / target.flashPageSize() * target.flashPageSize();
    QCOMPARE(memory.mid(flash.size(), pagesEnd - flash.size()),
             QByteArray(pagesEnd - flash.size(), char(0xFF)));
    QCOMPARE(memory.mid(pagesEnd), variant == "bootloader"
                                       ? before.mid(pagesEnd)
                                       : QByteArray(target.flashSize() - pagesEnd, char(0xFF)));
    if (eeprom)
        QCOMPARE(memoryOf(target.eeprom(), eepromImage.size()), eepromImage);
}

void TestProgramming::mismatchNamesTheAddress()
{
    const QByteArray flash = randomImage(4096, 4);
    const QString flashPath = writeFile("image.bin", flash);
    const QString eepromPath = writeFile("data.eep", randomImage(50, 5));
    const int address = 0x123;
    const quint8 corrupt = quint8(~flash.at(address));
    sim().corruptFlashWrite(address, corrupt);
    open();

    write(flashPath, eepromPath, true);
    QCOMPARE(lines(Error), QStringList{windowText("tr_msg_verify_failed") + flashPath + ' ' +
                                       windowText("tr_msg_verify_mismatch")
                                           .arg("0123", QString::asprintf("%02X", corrupt),
                                                QString::asprintf("%02X", quint8(flash.at(address))))
                                           .arg(1)});
    // The chain ends at the first mismatch: the EEPROM is not verified.
    QVERIFY(!lines(AppMessage).join('\n').contains(windowText("tr_msg_verify_success")));
    QCOMPARE(runningJob(), 0);
}

void TestProgramming::verificationReadsWhatItCompares()
{
    // A program of 2 KiB and a boot block of 512 bytes at the top of 32 KiB:
    // the write sends their pages only, and the verification reads just them.
    QByteArray flash(32768, char(0xFF));
    flash.replace(0, 2048, randomImage(2048, 6));
    flash.replace(32768 - 512, 512, randomImage(512, 7));
    const QString flashPath = writeFile("boot.bin", flash);
    const QString eepromPath = writeFile("data.eep", randomImage(100, 8));
    open();
    QStringList statuses;
    bool barShown = true;
    connect(ui()->statusBar, &QStatusBar::messageChanged, this, [&](const QString &message) {
        statuses << message;
        barShown = barShown && (!message.contains('/') || progressBar()->isVisible());
    });
    sim().clearLog();

    write(flashPath, eepromPath, true);
    QCOMPARE(lines(Error), QStringList());
    const std::vector<uint8_t> sent = sim().writtenBytes();
    int flashBlockReads = 0;
    for (size_t i = 0; i + 4 <= sent.size(); i += 4)
        flashBlockReads += sent[i] == 0xFF && sent[i + 1] == 0xC1;
    QCOMPARE(flashBlockReads, 8 + 2);
    QVERIFY(statuses.contains(windowText("tr_msg_completed")));
    QVERIFY2(statuses.contains("2560/2560"), qPrintable(statuses.join(' ')));
    QCOMPARE(statuses.last(), QString("100/100"));
    QVERIFY(barShown);
    QVERIFY(!progressBar()->isVisible());
}

void TestProgramming::imageRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("asEeprom");
    QTest::addColumn<QString>("message"); // the path follows

    QTest::newRow("missing") << "none.hex" << QByteArray() << 1 << false << windowText("tr_err_fileopen");
    QTest::newRow("empty") << "empty.bin" << QByteArray("") << 1 << false << windowText("tr_err_imageempty");
    QTest::newRow("hex with a bad checksum") << "bad.hex" << QByteArray(":0400000001020304F0\n:00000001FF\n")
                                             << 1 << false << windowText("tr_err_hexcorrupt").arg(1);
    QTest::newRow("hex above 64 KiB, larger than the flash")
        << "far.hex" << QByteArray(":020000021000EC\n:0400000001020304F2\n:00000001FF\n") << 1 << false
        << windowText("tr_err_imagetoolarge").arg(0x10004).arg(32768);
    QTest::newRow("hex beyond 256 KiB")
        << "far.hex" << QByteArray(":020000024000BC\n:0400000001020304F2\n:00000001FF\n") << 1 << false
        << windowText("tr_err_hextoolarge");
    QTest::newRow("text under a HEX name")
        << "README.ihex" << QByteArray("# KIPLO\r\n") << 1 << false << windowText("tr_err_hexcorrupt").arg(1);
    QTest::newRow("larger than the flash") << "big.bin" << randomImage(32769, 9) << 1 << false
                                           << windowText("tr_err_imagetoolarge").arg(32769).arg(32768);
    QTest::newRow("larger than the EEPROM") << "big.eep" << randomImage(1025, 10) << 1 << true
                                            << windowText("tr_err_imagetoolarge").arg(1025).arg(1024);
}

void TestProgramming::imageRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, method);
    QFETCH(bool, asEeprom);
    QFETCH(QString, message);
    const QString path = content.isNull() ? filePath(name) : writeFile(name, content);
    const QString flashPath = asEeprom ? writeFile("ok.bin", QByteArray("\x12\x34", 2)) : path;
    writeIni({{"config/synchmode", method}});
    open();
    const QStringList messages = lines(AppMessage);
    sim().clearLog();

    write(flashPath, asEeprom ? path : QString(), false);
    // A file that cannot be opened says why in the system's words.
    QFile missing(path);
    const QString reason = content.isNull() && !missing.open(QIODevice::ReadOnly)
                               ? QStringLiteral(" (%1)").arg(missing.errorString())
                               : QString();
    QCOMPARE(lines(Error), QStringList{method == 2 ? message : message + path + reason});
    QCOMPARE(lines(AppMessage), messages);
    QVERIFY(!chipErased(sim()));
    QCOMPARE(runningJob(), 0);
}

void TestProgramming::elfEepromGoesWithTheBox_data()
{
    QTest::addColumn<bool>("eepromBox");
    QTest::newRow("EEPROM checked, no EEPROM file") << true;
    QTest::newRow("EEPROM not checked") << false;
}

void TestProgramming::elfEepromGoesWithTheBox()
{
    QFETCH(bool, eepromBox);
    const QString elf = QStringLiteral(KIPLO_FIXTURES "/blink_m328p.elf");
    open("SIM:ATmega328P");
    const int messagesBefore = lines(AppMessage).size();
    ui()->edtFlashWrite->setText(elf);
    ui()->edtEEPWrite->clear();
    ui()->chkEEPWrite->setChecked(eepromBox);
    ui()->chkVerify->setChecked(true);
    click(ui()->btnWrite);
    QTRY_VERIFY_WITH_TIMEOUT(runningJob() == 0, 60000);
    QCOMPARE(lines(Error), QStringList());
    const QStringList said = lines(AppMessage).mid(messagesBefore);
    QVERIFY(
        said.contains(windowText(eepromBox ? "tr_msg_fileeeprom" : "tr_msg_fileeeprom_unchecked").arg(4)));
    QVERIFY(
        said.contains(windowText("tr_msg_filefuses").arg("LOW=0xFF HIGH=0xDE EXT=0xFD", "0xFF 0xDE 0xFD")));
    QCOMPARE(said.count(windowText("tr_msg_verify_success") + elf), eepromBox ? 2 : 1);
    QCOMPARE(memoryOf(sim().eeprom(), 4),
             eepromBox ? QByteArray::fromHex("0A203040") : QByteArray(4, char(0xFF)));
}

void TestProgramming::verificationThatCannotStart()
{
    const QString flashPath = writeFile("image.bin", randomImage(300, 11));
    open();
    ui()->edtFlashWrite->setText(flashPath);
    ui()->chkVerify->setChecked(true);
    click(ui()->btnWrite);
    // The write has ended and posted its last events; the port closes
    // before the window sees them, so the flash read cannot start.
    comThread()->wait();
    comThread()->closePort();
    QTRY_VERIFY(ui()->btnWrite->isEnabled());
    QCOMPARE(lines(Error), QStringList{threadText("tr_err_ionotopend")});
    QCOMPARE(runningJob(), 0);
    QVERIFY(!progressBar()->isVisible());
}

void TestProgramming::readIntoFile_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("flash");

    QTest::newRow("flash") << 1 << "ATmega328P" << true;
    QTest::newRow("EEPROM") << 1 << "ATmega328P" << false;
    QTest::newRow("SPI flash") << 2 << "ATtiny2313" << true;
}

void TestProgramming::readIntoFile()
{
    QFETCH(int, method);
    QFETCH(QString, chip);
    QFETCH(bool, flash);
    Simulator &target = sim(chip.toLatin1().constData());
    const int size = flash ? target.flashSize() : target.eepromSize();
    const QByteArray content = randomImage(size, 12);
    flash ? target.setFlash(bytesOf(content)) : target.setEeprom(bytesOf(content));
    // The name's extension does not matter: always Intel HEX, and an
    // existing file is replaced.
    const QString path = writeFile("read.bin", "old contents\n");
    writeIni({{"config/synchmode", method}, {"config/spidelay", 0}});
    open("SIM:" + chip);
    const int messagesBefore = lines(AppMessage).size();

    (flash ? ui()->edtFlashRead : ui()->edtEEPRead)->setText(path);
    click(flash ? ui()->btnFlashRead : ui()->btnEEPRead);
    QVERIFY(!ui()->btnWrite->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(ui()->btnWrite->isEnabled(), 60000);
    QCOMPARE(lines(AppMessage).mid(messagesBefore),
             QStringList({windowText(flash ? "tr_msg_startreadflash" : "tr_msg_startreadeep"),
                          windowText("tr_msg_completed")}));
    const QByteArray text = readFile(path);
    QVERIFY(text.startsWith(":020000020000FC\n"));
    QCOMPARE(hexImage(text), content);
    QCOMPARE(QDir(dir->path()).entryList({"read*"}, QDir::Files | QDir::Hidden), QStringList{"read.bin"});
}

void TestProgramming::readRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("message"); // the path follows, unless empty

    QTest::newRow("no such folder") << "none/out.hex" << 1 << windowText("tr_err_fileopen");
    QTest::newRow("a folder") << "." << 1 << windowText("tr_err_fileopen");
}

void TestProgramming::readRefused()
{
    QFETCH(QString, name);
    QFETCH(int, method);
    QFETCH(QString, message);
    writeIni({{"config/synchmode", method}});
    open();
    const QString path = filePath(name);
    ui()->edtEEPRead->setText(path);
    sim().clearLog();
    click(ui()->btnEEPRead);
    // The system's reason follows the path.
    const QStringList errors = lines(Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(method == 2 ? errors.first() == message : errors.first().startsWith(message + path + " ("),
             qPrintable(errors.first()));
    QVERIFY(sim().writtenBytes().empty());
    QVERIFY(ui()->btnWrite->isEnabled());
    QVERIFY(!QFileInfo(path).isFile());
}

void TestProgramming::readKeepsFileWhenPortVanishes()
{
    const QString path = writeFile("kept.hex", "precious\n");
    open();
    ui()->edtFlashRead->setText(path);
    sim().vanishAfterWrittenBytes(2000);
    click(ui()->btnFlashRead);
    QTRY_VERIFY_WITH_TIMEOUT(ui()->btnWrite->isEnabled(), 30000);
    QCOMPARE(lines(Error).size(), 1);
    QVERIFY2(lines(Error).first().startsWith(threadText("tr_ioerr_send")) ||
                 lines(Error).first().startsWith(threadText("tr_ioerr_receive")),
             qPrintable(lines(Error).first()));
    QVERIFY(!lines(AppMessage).contains(windowText("tr_msg_completed")));
    QCOMPARE(readFile(path), QByteArray("precious\n"));
    QCOMPARE(QDir(dir->path()).entryList({"kept*"}, QDir::Files | QDir::Hidden), QStringList{"kept.hex"});
}

void TestProgramming::startsTargetAfterWriting_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<bool>("starts");

    QTest::newRow("written") << true << false << false << true;
    QTest::newRow("written and verified") << true << true << false << true;
    QTest::newRow("verification failed") << true << true << true << false;
    QTest::newRow("not asked for") << false << false << false << false;
}

void TestProgramming::startsTargetAfterWriting()
{
    QFETCH(bool, setting);
    QFETCH(bool, verify);
    QFETCH(bool, corrupt);
    QFETCH(bool, starts);
    const QString path = QStringLiteral(KIPLO_SAMPLE_HEX);
    if (corrupt)
        sim().corruptFlashWrite(0x10, quint8(~hexImage(readFile(path)).at(0x10)));
    writeIni({{"config/exectargetafterwriting", setting}});
    open();

    write(path, QString(), verify);
    QCOMPARE(ui()->btnExecTarget->isChecked(), starts);
    QCOMPARE(sim().targetRunning(), starts);
    if (!starts)
        return;
    // The target runs as after a press of the button: the controls wait for it.
    QVERIFY(!ui()->btnWrite->isEnabled());
    QCOMPARE(runningJob(), int(ComThread::Monitor));
    QTRY_VERIFY(lines(Received).join("").contains("Hello from ATmega328P"));
    click(ui()->btnExecTarget);
    QTRY_VERIFY(ui()->btnWrite->isEnabled());
    QCOMPARE(lines(Error), QStringList());
}

// Through an Arduino's boot loader: the connection test finds the chip, a
// write sends the board back to its application, and the port is its
// serial console.
void TestProgramming::bootLoaderBoardBecomesAConsole()
{
    writeIni({{"config/synchmode", 3}, {"config/exectargetafterwriting", true}});
    open();
    QCOMPARE(ui()->cmbDevice->currentText(), QString("ATmega328P"));
    QVERIFY(!ui()->btnReadFuse->isEnabled());

    const QString path = QStringLiteral(KIPLO_SAMPLE_HEX);
    write(path, QString(), true);
    QVERIFY(lines(AppMessage).contains(windowText("tr_msg_verify_success") + path));
    QVERIFY(ui()->btnExecTarget->isChecked());
    QTRY_VERIFY(lines(Received).join("").contains("Hello from ATmega328P"));
    ui()->edtSendMessage->setText("ping");
    QTest::keyClick(ui()->edtSendMessage, Qt::Key_Return);
    QTRY_VERIFY(lines(Received).join("").contains("ping"));

    click(ui()->btnExecTarget);
    QTRY_VERIFY(ui()->btnWrite->isEnabled());
    QVERIFY(!ui()->btnReadFuse->isEnabled());
    QCOMPARE(lines(Error), QStringList());
    QVERIFY(sim().resetCount() >= 2);
}

void TestProgramming::fileChoosers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("accept");

    QTest::newRow("flash to write") << "btnSelectFlashWrite"
                                    << "edtFlashWrite" << true;
    QTest::newRow("EEPROM to write") << "btnSelectEEPWrite"
                                     << "edtEEPWrite" << true;
    QTest::newRow("flash read into") << "btnSelectFlashRead"
                                     << "edtFlashRead" << true;
    QTest::newRow("EEPROM read into") << "btnSelectEEPRead"
                                      << "edtEEPRead" << true;
    QTest::newRow("cancelled") << "btnSelectFlashWrite"
                               << "edtFlashWrite" << false;
}

void TestProgramming::fileChoosers()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(bool, accept);
    writeIni({{"config/connectonboot", false}});
    open();
    auto *edit = window->findChild<QLineEdit *>(field);
    edit->setText(dir->path());
    const QString chosen = filePath("new.hex");
    QString title;
    QStringList filters;
    handleDialogs([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        title = files->windowTitle();
        filters = files->nameFilters();
        if (accept) {
            // Typed, as a user would: selectFile() leaves a focused name field as it is.
            files->findChild<QLineEdit *>("fileNameEdit")->setText(chosen);
            QMetaObject::invokeMethod(files, "accept");
        } else {
            files->reject();
        }
    });
    click(window->findChild<QPushButton *>(button));
    QCOMPARE(title, windowText("tr_selectfile"));
    QCOMPARE(filters, QStringList({"*.bin *.hex", windowText("tr_allfiles")}));
    QCOMPARE(edit->text(), accept ? chosen : dir->path());
}

void TestProgramming::droppedFiles_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("flashField");
    QTest::addColumn<QString>("eepromField");

    QTest::newRow("flash image") << QUrl::fromLocalFile("/fw/main.hex") << "/fw/main.hex"
                                 << "";
    QTest::newRow("EEPROM image") << QUrl::fromLocalFile("/fw/main.EEP") << ""
                                  << "/fw/main.EEP";
    QTest::newRow("not a file") << QUrl("https://example.invalid/main.hex") << ""
                                << "";
}

void TestProgramming::droppedFiles()
{
    QFETCH(QUrl, url);
    QFETCH(QString, flashField);
    QFETCH(QString, eepromField);
    writeIni({{"config/connectonboot", false}});
    open();
    QMimeData mime;
    mime.setUrls({url});
    const QPoint at = ui()->edtFlashRead->mapTo(window.data(), QPoint(5, 5));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.data(), &enter);
    QCOMPARE(enter.isAccepted(), !flashField.isEmpty() || !eepromField.isEmpty());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.data(), &drop);
    QCOMPARE(ui()->edtFlashWrite->text(), flashField);
    QCOMPARE(ui()->edtEEPWrite->text(), eepromField);
    QCOMPARE(ui()->chkEEPWrite->isChecked(), !eepromField.isEmpty());
    QVERIFY(ui()->edtFlashRead->text().isEmpty());
}

QTEST_MAIN(TestProgramming)
#include "tst_programming.moc"
