// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "configdialog.h"
#include "configstore.h"
#include "console.h"
#include "devicecatalogue.h"
#include "functionbutton.h"
#include "messagekind.h"
#include "methodtable.h"
#include "portlist.h"
#include "resources.h"
#include "serialport.h"
#include "simulator.h"
#include "windowfixture.h"

#include "fusepanel.h"
#include "pinpanel.h"
#include "programmingsession.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// Whether the bridge was sent a pin-levels frame since the log was cleared.
bool pinLevelsSent(const Simulator &chip)
{
    const std::vector<uint8_t> sent = chip.writtenBytes();
    for (size_t i = 0; i + 4 <= sent.size(); i += 4) {
        if (sent[i] == 0xFF && sent[i + 1] == 0x0A)
            return true;
    }
    return false;
}

} // namespace

// A friend of MainWindow: the tests look at its members directly.
class TestMainWindow : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slotsInDeclaredOrder();
    void firstStartWithoutIni();
    void storedSpiDelayBroughtIntoBounds();
    void guiGroupRestoredAndSaved_data();
    void guiGroupRestoredAndSaved();
    void catalogueBesideTheProgram_data();
    void catalogueBesideTheProgram();
    void deviceFoundByTyping();
    void connectionTest_data();
    void connectionTest();
    void unknownSimulatedChipSaysWhy();
    void onlyUsbPortWhenNoneIsSet_data();
    void onlyUsbPortWhenNoneIsSet();
    void targetRunsTalksAndResets();
    void lineVanishesWhileTargetRuns();
    void pinButtonsDriveTheBridge();
    void methodLimitsDisableControls_data();
    void methodLimitsDisableControls();
    void pollingShowsInputsAndStopsOnFailure();
    void closeStopsTheTarget();
    void closeRefusedWhileTransferRuns();
    void refusedPinPressLeavesTheButton_data();
    void refusedPinPressLeavesTheButton();
    void acceptingSettingsStopsTheTarget();
    void settingsSavedWhenAccepted_data();
    void settingsSavedWhenAccepted();
    void translationLookup_data();
    void translationLookup();
    void firstStartGivesTheFusePaneItsWidth();
    void defaultSizeFitsFusesAndConsole_data();
    void defaultSizeFitsFusesAndConsole();
    void aboutBox();
};

void TestMainWindow::initTestCase()
{
    setUpProcess();
}

void TestMainWindow::init()
{
    setUpTest();
}

void TestMainWindow::cleanup()
{
    tearDownTest();
}

// ---------------------------------------------------------------------------

void TestMainWindow::slotsInDeclaredOrder()
{
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QStringList slotNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        QCOMPARE(meta.method(i).methodType(), QMetaMethod::Slot);
        slotNames << QString::fromLatin1(meta.method(i).methodSignature());
    }
    QCOMPARE(slotNames, QStringList({"on_btnSelectFlashWrite_clicked()",
                                     "on_btnSelectEEPWrite_clicked()",
                                     "on_btnSelectFlashRead_clicked()",
                                     "on_btnSelectEEPRead_clicked()",
                                     "on_actionConfig_triggered()",
                                     "on_actionExit_triggered()",
                                     "on_actionAbout_triggered()",
                                     "on_cmbDevice_currentIndexChanged(int)",
                                     "on_btnTestConnection_clicked()",
                                     "on_btnReadFuse_clicked()",
                                     "on_btnExecTarget_clicked()",
                                     "on_btnWriteFuse_clicked()",
                                     "on_btnWrite_clicked()",
                                     "on_btnFlashRead_clicked()",
                                     "on_btnEEPRead_clicked()",
                                     "onPinreadTimeout()",
                                     "onPinStateChange(int,int)",
                                     "onSendMessage()",
                                     "onShowMessageChanged(int)",
                                     "onPipeNewConnection()",
                                     "onPipeReadyRead()",
                                     "on_btnClearConsole_clicked()",
                                     "on_btnResetTarget_clicked()"}));
}

void TestMainWindow::firstStartWithoutIni()
{
    // A port that does not open: the connection test at start-up finds
    // nothing, and no real serial port is touched.
    open(QStringLiteral("SIM:none"));
    const auto ui = window->ui;

    for (const QString &warning : qAsConst(warnings))
        QVERIFY2(!warning.contains("connectSlotsByName"), qPrintable(warning));
    QCOMPARE(window->windowTitle(), QString("KIPLO"));
    QCOMPARE(window->objectName(), QString("MainWindow"));
    // 400 × 400 asked for; the form's layout may need more, and the console
    // its eight lines, as far as the screen allows.
    QVERIFY(window->width() >= qMax(400, window->minimumSize().width()));
    QVERIFY(window->height() > window->minimumSize().height());
    QVERIFY(window->height() <= window->screen()->availableGeometry().height());
    for (QLineEdit *edit : {ui->edtFlashWrite, ui->edtEEPWrite, ui->edtFlashRead, ui->edtEEPRead})
        QVERIFY(edit->text().isEmpty());
    QVERIFY(!ui->chkEEPWrite->isChecked());
    QVERIFY(!ui->chkVerify->isChecked());
    for (QCheckBox *box : {ui->chkShowReceived, ui->chkShowSended, ui->chkShowAppMessage, ui->chkShowError})
        QVERIFY(box->isChecked());
    for (int kind = SentEcho; kind <= Error; ++kind)
        QVERIFY(window->console->isKindVisible(kind));
    for (int i = 0; i < 24; ++i)
        QVERIFY(!window->fusePanel->box(i)->isChecked());
    // The first device was selected while the list was filled, then the
    // empty "devicesig" selected none: its geometry stays, its texts do not.
    DeviceCatalogue catalogue;
    QVERIFY(catalogue.load(QStringLiteral(":/device.xml")));
    QCOMPARE(ui->cmbDevice->count(), catalogue.deviceList().size() / 2);
    QCOMPARE(ui->cmbDevice->currentIndex(), -1);
    QCOMPARE(ui->txtDevice->text(), QString("FlashROM:32bytes * 64pages EEPROM:128bytes"));
    QCOMPARE(window->fusePanel->box(7)->text(), QString("7: "));
    QCOMPARE(window->fusePanel->box(16)->text(), QString("0: "));
    QCOMPARE(window->session->device(), DeviceInfo());
    QVERIFY(!lines(Error).isEmpty());
    QVERIFY2(lines(Error).first().startsWith(threadText("tr_ioerr_port") + " SIM:none"),
             qPrintable(lines(Error).first()));
    QVERIFY(ui->btnWrite->isEnabled());
    QVERIFY(ui->cmbDevice->isEnabled());

    QVERIFY(window->close());
    QSettings file(iniFile(), QSettings::IniFormat);
    QCOMPARE(file.value("gui/fuse").toString(), QString(24, '0'));
    QCOMPARE(file.value("gui/devicesig").toString(), QString());
    QCOMPARE(file.value("gui/showerror").toBool(), true);
    // The port of the command line is for this run only.
    QCOMPARE(file.value("config/comport").toString(), QString("COM1"));
}

void TestMainWindow::storedSpiDelayBroughtIntoBounds()
{
    writeIni({{"config/connectonboot", false}, {"config/synchmode", 2}, {"config/spidelay", 99999999}});
    open();
    QCOMPARE(lines(Error), QStringList{QCoreApplication::translate("ConfigStore", "tr_warn_spidelay")
                                           .arg(99999999)
                                           .arg(0)
                                           .arg(10000)
                                           .arg(10000)});
    QCOMPARE(window->settings.value("spidelay").toInt(), 10000);
    // The file holds the bound from the next exit on, so the line is said once.
    QVERIFY(window->close());
    QSettings file(iniFile(), QSettings::IniFormat);
    QCOMPARE(file.value("config/spidelay").toInt(), 10000);
}

void TestMainWindow::guiGroupRestoredAndSaved_data()
{
    QTest::addColumn<QString>("fuse");
    QTest::addColumn<QString>("deviceSignature");
    QTest::addColumn<QList<int>>("checkedBoxes");
    QTest::addColumn<QString>("device");

    QTest::newRow("24 characters, ATmega88") << "100000011000000000000001"
                                             << "1E930A" << QList<int>{0, 7, 8, 23} << "ATmega88";
    QTest::newRow("short fuse text, ATmega88PA") << "0100"
                                                 << "1E930F" << QList<int>{1} << "ATmega88PA";
    QTest::newRow("signature that no device has") << QString(32, '0') << "FFFFFF" << QList<int>{} << "";
}

void TestMainWindow::guiGroupRestoredAndSaved()
{
    QFETCH(QString, fuse);
    QFETCH(QString, deviceSignature);
    QFETCH(QList<int>, checkedBoxes);
    QFETCH(QString, device);

    // A first run leaves its window size and splitters behind.
    writeIni({{"config/connectonboot", false}, {"gui/mainwindow.size", QSize(900, 700)}});
    open();
    QCOMPARE(window->size(), QSize(900, 700));
    window->ui->splMainH->setSizes({520, 340});
    window->ui->splMainV->setSizes({300, 320});
    const QList<int> sizesH = window->ui->splMainH->sizes();
    const QList<int> sizesV = window->ui->splMainV->sizes();
    QVERIFY(window->close());
    window.reset();

    writeIni({{"gui/fuse", fuse},
              {"gui/devicesig", deviceSignature},
              {"gui/flashwrite", "/fw/main.hex"},
              {"gui/eepwrite", "/fw/main.eep"},
              {"gui/flashread", "flash out.hex"},
              {"gui/eepread", "eeprom.bin"},
              {"gui/chkeepwrite", true},
              {"gui/chkverify", true},
              {"gui/showsended", false},
              {"gui/showerror", "false"}});
    open();
    const auto ui = window->ui;
    QCOMPARE(window->size(), QSize(900, 700));
    QCOMPARE(ui->splMainH->sizes(), sizesH);
    QCOMPARE(ui->splMainV->sizes(), sizesV);
    QCOMPARE(ui->edtFlashWrite->text(), QString("/fw/main.hex"));
    QCOMPARE(ui->edtEEPWrite->text(), QString("/fw/main.eep"));
    QCOMPARE(ui->edtFlashRead->text(), QString("flash out.hex"));
    QCOMPARE(ui->edtEEPRead->text(), QString("eeprom.bin"));
    QVERIFY(ui->chkEEPWrite->isChecked());
    QVERIFY(ui->chkVerify->isChecked());
    QVERIFY(ui->chkShowReceived->isChecked());
    QVERIFY(!ui->chkShowSended->isChecked());
    QVERIFY(!window->console->isKindVisible(SentEcho));
    QVERIFY(!window->console->isKindVisible(Error));
    QVERIFY(window->console->isKindVisible(AppMessage));
    for (int i = 0; i < 24; ++i)
        QCOMPARE(window->fusePanel->box(i)->isChecked(), checkedBoxes.contains(i));
    QCOMPARE(ui->cmbDevice->currentText(), device);
    QCOMPARE(window->session->device().name, device);
    if (device.isEmpty()) {
        QCOMPARE(ui->cmbDevice->currentIndex(), -1);
    } else {
        // ATmega88PA is built on ATmega88: the same geometry and texts.
        QCOMPARE(ui->txtDevice->text(), QString("FlashROM:64bytes * 128pages EEPROM:512bytes"));
        QCOMPARE(window->fusePanel->box(7)->text(), QString("7: クロック分周初期値 (1:1/1, 0:1/8)"));
    }

    // What the user changes is what the next run finds.
    window->fusePanel->box(2)->setChecked(true);
    ui->chkVerify->setChecked(false);
    ui->cmbDevice->setCurrentIndex(ui->cmbDevice->findText("ATmega328P"));
    ui->edtFlashRead->setText("other.hex");
    QVERIFY(window->close());
    QSettings file(iniFile(), QSettings::IniFormat);
    QString expectedFuse(24, '0');
    for (int i : checkedBoxes + QList<int>{2})
        expectedFuse[i] = '1';
    QCOMPARE(file.value("gui/fuse").toString(), expectedFuse);
    QCOMPARE(file.value("gui/devicesig").toString(), QString("1E950F"));
    QCOMPARE(file.value("gui/chkverify").toBool(), false);
    QCOMPARE(file.value("gui/showsended").toBool(), false);
    QCOMPARE(file.value("gui/flashread").toString(), QString("other.hex"));
    QCOMPARE(file.value("gui/mainwindow.size").toSize(), QSize(900, 700));
    QCOMPARE(file.value("config/connectonboot").toBool(), false);
}

void TestMainWindow::catalogueBesideTheProgram_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("errorStart"); // the first error line starts so
    QTest::addColumn<QString>("deviceText");

    const QByteArray alpha =
        "<device name=\"Alpha\" signature=\"AA0001\">\n"
        "<flash pagesize=\"64\" npages=\"4\"/><eeprom pagesize=\"4\" npages=\"8\"/></device>\n";
    QTest::newRow("valid: replaces the built-in one") << "<avrdevices>\n" + alpha + "</avrdevices>\n"
                                                      << QStringList{"Alpha"} << ""
                                                      << "FlashROM:64bytes * 4pages EEPROM:32bytes";
    QTest::newRow("malformed: what was parsed, and the line")
        << "<avrdevices>\n" + alpha + "<device name=\"Beta\" signature=\"AA0002\n</avrdevices>\n"
        << QStringList{"Alpha"} << "xml failed line 5:"
        << "FlashROM:64bytes * 4pages EEPROM:32bytes";
    QTest::newRow("no avrdevices element")
        << QByteArray("<devices>\n" + alpha + "</devices>\n") << QStringList()
        << "xml failed line 0:" + QCoreApplication::translate("DeviceCatalogue", "tr_err_noavrdevices")
        << "TextLabel";
    QTest::newRow("empty: the port does not open without a device")
        << QByteArray("<avrdevices/>") << QStringList() << threadText("tr_err_devnotselected") << "TextLabel";
}

void TestMainWindow::catalogueBesideTheProgram()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, devices);
    QFETCH(QString, errorStart);
    QFETCH(QString, deviceText);

    QFile file(dir->filePath("device.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    writeIni({{"config/connectonboot", false}, {"gui/devicesig", "AA0001"}});
    open();

    QStringList listed;
    for (int i = 0; i < window->ui->cmbDevice->count(); ++i)
        listed << window->ui->cmbDevice->itemText(i);
    QCOMPARE(listed, devices);
    QCOMPARE(window->ui->txtDevice->text(), deviceText);
    if (errorStart.isEmpty()) {
        QCOMPARE(lines(Error), QStringList());
        QCOMPARE(window->session->device().name, QString("Alpha"));
        return;
    }
    QVERIFY(!lines(Error).isEmpty());
    QVERIFY2(lines(Error).first().startsWith(errorStart), qPrintable(lines(Error).first()));
    if (devices.isEmpty()) {
        QCOMPARE(window->fusePanel->box(7)->text(), QString("bit7"));
        QVERIFY(!window->session->isOpen());
    }
}

// A hundred chips: part of a name finds it, and only an item of the list
// becomes the device.
void TestMainWindow::deviceFoundByTyping()
{
    writeIni({{"config/connectonboot", false}, {"gui/devicesig", "1E950F"}});
    open();
    QComboBox *devices = window->ui->cmbDevice;
    QCompleter *completer = devices->completer();
    completer->setCompletionPrefix("328");
    QStringList found;
    for (int i = 0; completer->setCurrentRow(i); ++i)
        found << completer->currentCompletion();
    QCOMPARE(found, (QStringList{"ATmega328P", "ATmega328", "ATmega328PB"}));

    devices->lineEdit()->selectAll();
    QTest::keyClicks(devices->lineEdit(), "ATtiny85");
    QTest::keyClick(devices->lineEdit(), Qt::Key_Return);
    QCOMPARE(devices->currentText(), QString("ATtiny85"));
    QCOMPARE(window->session->device().signature, QString("1E930B"));

    // Text that names no chip leaves the selection as it was.
    devices->lineEdit()->selectAll();
    QTest::keyClicks(devices->lineEdit(), "no such chip");
    QTest::keyClick(devices->lineEdit(), Qt::Key_Return);
    emit devices->lineEdit()->editingFinished();
    QCOMPARE(devices->currentText(), QString("ATtiny85"));
    QCOMPARE(devices->count(), session()->catalogue().deviceList().size() / 2);
}

void TestMainWindow::connectionTest_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("synchMode");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("chip"); // "", "reset disabled" or "absent"

    const QString opened = windowText("tr_msg_comportopened");
    const QString signature = windowText("tr_msg_target_signature");
    // The simulated ATmega328P's one calibration byte.
    const QString calibration = windowText("tr_msg_calibration").arg("8F");
    QTest::newRow("bridge, on boot") << "SIM:ATmega328P" << 1
                                     << QStringList{opened + " SIM:ATmega328P 115200bps", "Bridge version:3",
                                                    signature + "1E950F", calibration}
                                     << QStringList() << "ATmega328P"
                                     << "";
    QTest::newRow("SPI: no bridge version")
        << "SIM:ATmega328P" << 2
        << QStringList{opened + " SIM:ATmega328P SPI", signature + "1E950F", calibration} << QStringList()
        << "ATmega328P"
        << "";
    // The plain simulator port simulates the chip selected.
    QTest::newRow("SIM: the selected chip")
        << "SIM" << 1
        << QStringList{opened + " SIM:ATmega88 115200bps", "Bridge version:3", signature + "1E930A",
                       windowText("tr_msg_calibration").arg("8A")}
        << QStringList() << "ATmega88"
        << "";
    // No chip answers: said so, and the selected device stays.
    QTest::newRow("bridge, reset disabled")
        << "SIM:ATmega328P" << 1
        << QStringList{opened + " SIM:ATmega328P 115200bps", "Bridge version:3", signature + "000000"}
        << QStringList{threadText("tr_err_onport").arg("SIM:ATmega328P",
                                                       threadText("tr_err_setprg_enabled") + " 00 00 00 00"),
                       windowText("tr_err_nochip").arg("000000")}
        << "ATmega88"
        << "reset disabled";
    QTest::newRow("SPI, no chip")
        << "SIM:ATmega328P" << 2 << QStringList{opened + " SIM:ATmega328P SPI", signature + "FFFFFF"}
        << QStringList{threadText("tr_err_onport").arg("SIM:ATmega328P",
                                                       threadText("tr_err_setprg_enabled") + " FF FF FF FF"),
                       windowText("tr_err_nochip").arg("FFFFFF")}
        << "ATmega88"
        << "absent";
    QTest::newRow("signature not in the catalogue")
        << "SIM:ATmega161" << 1
        << QStringList{opened + " SIM:ATmega161 115200bps", "Bridge version:3", signature + "1E9401"}
        << QStringList{windowText("tr_err_target_unknown") + "1E9401",
                       windowText("tr_err_catalogue_hint").arg("1E9401")}
        << ""
        << "";
}

void TestMainWindow::connectionTest()
{
    QFETCH(QString, port);
    QFETCH(int, synchMode);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, errors);
    QFETCH(QString, device);
    QFETCH(QString, chip);

    if (chip == "reset disabled")
        sim().setFuses({0x62, 0x59, 0xF9});
    sim().setChipAbsent(chip == "absent");
    writeIni({{"config/synchmode", synchMode}, {"gui/devicesig", "1E930A"}});
    open(port);
    QCOMPARE(lines(AppMessage), messages);
    QCOMPARE(lines(Error), errors);
    QCOMPARE(window->ui->cmbDevice->currentText(), device);
    QCOMPARE(window->session->device().name, device);
    QCOMPARE(window->session->method()->mode, synchMode);
    if (device == "ATmega328P")
        QCOMPARE(window->ui->txtDevice->text(), QString("FlashROM:128bytes * 256pages EEPROM:1024bytes"));

    // Again, with the device already selected: only the test's own lines.
    const int index = window->ui->cmbDevice->currentIndex();
    click(window->ui->btnTestConnection);
    QCOMPARE(lines(AppMessage), messages + messages.mid(1));
    QCOMPARE(lines(Error), errors + errors);
    QCOMPARE(window->ui->cmbDevice->currentIndex(), index);
}

void TestMainWindow::unknownSimulatedChipSaysWhy()
{
    writeIni({{"config/connectonboot", false}});
    open("SIM:NoSuchChip");
    QStringList chips;
    for (const std::string &chip : Simulator::chipNames())
        chips << QString::fromStdString(chip);
    QCOMPARE(lines(Error), QStringList{threadText("tr_ioerr_port") + " SIM:NoSuchChip 115200bps: " +
                                       threadText("tr_err_nosimchip").arg(chips.join(", "))});
}

void TestMainWindow::onlyUsbPortWhenNoneIsSet_data()
{
    QTest::addColumn<QVariantMap>("ini");
    QTest::addColumn<QString>("port"); // given on the command line
    QTest::addColumn<bool>("taken");
    QTest::newRow("nothing set") << QVariantMap{{"config/connectonboot", false}} << QString() << true;
    QTest::newRow("a port in the settings")
        << QVariantMap{{"config/connectonboot", false}, {"config/comport", "SIM"}} << QString() << false;
    QTest::newRow("--port") << QVariantMap{{"config/connectonboot", false}} << "SIM" << false;
}

void TestMainWindow::onlyUsbPortWhenNoneIsSet()
{
    QFETCH(QVariantMap, ini);
    QFETCH(QString, port);
    QFETCH(bool, taken);
    PortList::setEnumerator([] {
        PortInfo uno;
        uno.name = uno.path = QStringLiteral("/dev/kiplo-no-acm0");
        uno.vid = 0x2341;
        uno.pid = 0x0043;
        return QVector<PortInfo>{uno};
    });
    writeIni(ini);
    open(port);
    PortList::setEnumerator(nullptr);
    const QString said = QCoreApplication::translate("Messages", "tr_msg_soleusbport")
                             .arg("/dev/kiplo-no-acm0 \u2014 Arduino Uno (2341:0043)");
    QCOMPARE(lines(AppMessage).contains(said), taken);
    // The port taken is the one opened: here a path that does not exist.
    QCOMPARE(lines(Error).join('\n').contains("/dev/kiplo-no-acm0"), taken);
}

void TestMainWindow::targetRunsTalksAndResets()
{
    open();
    const auto ui = window->ui;
    QCOMPARE(ui->cmbDevice->currentText(), QString("ATmega328P"));

    click(ui->btnExecTarget);
    QVERIFY(ui->btnExecTarget->isChecked());
    QVERIFY(!ui->btnWrite->isEnabled());
    QVERIFY(!ui->btnTestConnection->isEnabled());
    QVERIFY(!ui->cmbDevice->isEnabled());
    QVERIFY(ui->btnResetTarget->isEnabled());
    QVERIFY(ui->edtFlashWrite->isEnabled());
    QVERIFY(sim().targetRunning());
    QTRY_VERIFY(lines(Received).join("").contains("Hello from ATmega328P"));

    // The target echoes what it is sent.
    ui->edtSendMessage->setText("ping");
    QTest::keyClick(ui->edtSendMessage, Qt::Key_Return);
    QCOMPARE(lines(SentEcho), QStringList{"ping"});
    QTRY_VERIFY(lines(Received).join("").contains("ping"));

    // A piece ending in the newline code ends without a line break.
    sim().targetSends({'a', 'b', 'c', '\n'});
    QTRY_VERIFY(lines(Received).join("").endsWith("abc"));

    // Reset keeps it running, and it greets again.
    click(ui->btnResetTarget);
    QTRY_COMPARE(lines(Received).join("").count("Hello from ATmega328P"), 2);
    QVERIFY(sim().targetRunning());

    click(ui->btnExecTarget);
    QVERIFY(!ui->btnExecTarget->isChecked());
    QTRY_VERIFY(ui->btnWrite->isEnabled());
    QVERIFY(ui->cmbDevice->isEnabled());
    QVERIFY(!sim().targetRunning());
    QCOMPARE(lines(Error), QStringList());

    // Reset while stopped leaves it in programming mode.
    click(ui->btnResetTarget);
    QVERIFY(!sim().targetRunning());
    QCOMPARE(lines(Error), QStringList());
}

void TestMainWindow::lineVanishesWhileTargetRuns()
{
    open();
    click(window->ui->btnExecTarget);
    QTRY_VERIFY(lines(Received).join("").contains("Hello"));
    const int errorsBefore = lines(Error).size();

    sim().vanishNow();
    QTRY_VERIFY(!window->ui->btnExecTarget->isChecked());
    QVERIFY(window->ui->btnWrite->isEnabled());
    QCOMPARE(runningJob(), 0);
    QVERIFY(lines(Error).size() > errorsBefore);
    QVERIFY2(lines(Error).at(errorsBefore).startsWith(threadText("tr_ioerr_send")) ||
                 lines(Error).at(errorsBefore).startsWith(threadText("tr_ioerr_receive")),
             qPrintable(lines(Error).at(errorsBefore)));
    QVERIFY(window->close());
}

void TestMainWindow::pinButtonsDriveTheBridge()
{
    // B0 momentary (High, pushed Low), B1 alternate (Low, pushed High), B2 an
    // input with pull-up, B3 not used.
    writeIni({{"config/connectonboot", false},
              {"config/pinreadinterval", 3600000},
              {"config/pinconf00", 1},
              {"config/pinconf01", 2},
              {"config/pinconf02", 1},
              {"config/pinconf10", 2},
              {"config/pinconf11", 1},
              {"config/pinconf12", 2},
              {"config/pinconf20", 3},
              {"config/pinconf21", 4},
              {"config/pinconf22", 4},
              {"config/pinconf30", 0},
              {"config/pinconf31", 1},
              {"config/pinconf32", 2},
              {"config/pinname1", "LED"}});
    open();
    auto pins = [this](int pin) { return window->pinPanel->button(pin); };
    QCOMPARE(window->pinPanel->label(1)->text(), QString("LED"));
    QCOMPARE(window->pinPanel->label(5)->text(), QString("CTS"));
    QCOMPARE(int(sim().pinDirections()), 0b0011);
    QCOMPARE(int(sim().pinPortBits()), 0b0101);
    QCOMPARE(pins(0)->text(), QString("H"));
    QCOMPARE(pins(1)->text(), QString("L"));
    QCOMPARE(pins(3)->text(), QString());
    QVERIFY(pins(3)->styleSheet().contains("rgb(160,160,160)"));

    QTest::mousePress(pins(0), Qt::LeftButton);
    QCOMPARE(int(sim().pinPortBits()), 0b0100);
    QTest::mouseRelease(pins(0), Qt::LeftButton);
    QCOMPARE(int(sim().pinPortBits()), 0b0101);

    sim().clearLog();
    QTest::mousePress(pins(0), Qt::RightButton);
    QVERIFY(sim().writtenBytes().empty());
    QTest::mouseRelease(pins(0), Qt::RightButton);
    QVERIFY(!sim().writtenBytes().empty());
    QCOMPARE(int(sim().pinPortBits()), 0b0101);

    click(pins(1));
    QCOMPARE(int(sim().pinPortBits()), 0b0111);
    click(pins(1));
    QCOMPARE(int(sim().pinPortBits()), 0b0101);

    // The input reads low from outside; its pull-up stays on all the same.
    sim().setPinInput(2, false);
    window->onPinreadTimeout();
    QCOMPARE(pins(2)->text(), QString("L"));
    QCOMPARE(window->pinPanel->linkIndicator()->text(), QString("H"));
    click(pins(1));
    QCOMPARE(int(sim().pinPortBits()), 0b0111);
    click(pins(3));
    QCOMPARE(int(sim().pinPortBits()), 0b0111);
    QCOMPARE(lines(Error), QStringList());
}

void TestMainWindow::methodLimitsDisableControls_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("fuses");
    QTest::addColumn<bool>("pins");
    QTest::addColumn<bool>("target");
    QTest::newRow("bridge") << 1 << QString() << true << true << true;
    QTest::newRow("spi") << 2 << QString() << true << false << false;
    QTest::newRow("stk500 boot loader") << 3 << "bootloader" << false << false << true;
    QTest::newRow("stk500 isp sketch") << 3 << "isp" << true << false << false;
}

void TestMainWindow::methodLimitsDisableControls()
{
    QFETCH(int, method);
    QFETCH(QString, variant);
    QFETCH(bool, fuses);
    QFETCH(bool, pins);
    QFETCH(bool, target);
    writeIni(
        {{"config/synchmode", method}, {"config/stk500variant", variant}, {"config/connectonboot", false}});
    open();
    auto check = [&] {
        const auto expect = [](QWidget *control, bool usable, const QString &why) {
            QCOMPARE(control->isEnabled(), usable);
            QCOMPARE(control->toolTip(), usable ? QString() : why);
        };
        expect(ui()->chkEEPWrite, true, QString());
        expect(ui()->btnEEPRead, true, QString());
        expect(ui()->btnReadFuse, fuses, windowText("tr_err_methodnofuses"));
        expect(ui()->btnWriteFuse, fuses, windowText("tr_err_methodnofuses"));
        for (int p = 0; p < 4; ++p)
            expect(window->pinPanel->button(p), pins, windowText("tr_nopins"));
        expect(ui()->btnExecTarget, target, windowText("tr_err_methodnotarget"));
        expect(ui()->btnResetTarget, target, windowText("tr_err_methodnotarget"));
    };
    check();
    // A transfer's end enables the controls again, but not these.
    window->setControlsEnabled(false);
    window->setControlsEnabled(true);
    check();
    if (pins)
        return;
    // A press on a pin the method lacks does nothing and says nothing.
    const QString before = window->pinPanel->button(0)->text();
    click(window->pinPanel->button(0));
    QCOMPARE(window->pinPanel->button(0)->text(), before);
    QCOMPARE(lines(Error), QStringList());
}

void TestMainWindow::pollingShowsInputsAndStopsOnFailure()
{
    writeIni({{"config/connectonboot", false}, {"config/pinreadinterval", 20}});
    sim().setDsr(true);
    open();
    auto pins = [this](int pin) { return window->pinPanel->button(pin); };
    QTRY_COMPARE(pins(4)->text(), QString("H"));
    QCOMPARE(pins(5)->text(), QString("L"));
    QCOMPARE(window->pinPanel->linkIndicator()->text(), QString("H"));
    sim().setCts(true);
    sim().setDsr(false);
    QTRY_COMPARE(pins(5)->text(), QString("H"));
    QTRY_COMPARE(pins(4)->text(), QString("L"));
    QVERIFY(window->pinReadTimer->isActive());

    sim().vanishNow();
    QTRY_VERIFY(!window->pinReadTimer->isActive());
    QCOMPARE(window->pinPanel->linkIndicator()->text(), QString("L"));
    QVERIFY(window->pinPanel->linkIndicator()->styleSheet().contains("rgb(64,64,128)"));
    QTest::qWait(100);
    QCOMPARE(lines(Error).size(), 1);
}

void TestMainWindow::closeStopsTheTarget()
{
    open();
    click(window->ui->btnExecTarget);
    QTRY_VERIFY(lines(Received).join("").contains("Hello"));
    QVERIFY(window->close());
    QVERIFY(!comThread()->isRunning());
    QVERIFY(!window->session->isOpen());
    // Back in programming mode before the port closed.
    QVERIFY(!sim().targetRunning());
    QCOMPARE(lines(Error), QStringList());
    QVERIFY(QFileInfo(iniFile()).isFile());
}

void TestMainWindow::closeRefusedWhileTransferRuns()
{
    open();
    QCOMPARE(window->session->device().name, QString("ATmega328P"));
    // A read of the EEPROM that takes a while on a slow line.
    sim().setLineRate(4800);
    window->ui->edtEEPRead->setText(filePath("eeprom.hex"));
    click(window->ui->btnEEPRead);
    QVERIFY(window->session->isBusy());
    // The dialog must not open; if it did, this closes it again.
    QTimer::singleShot(2000, window->configDialog, &QDialog::reject);

    QVERIFY(!window->close());
    window->ui->actionExit->trigger();
    window->ui->actionConfig->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(window->session->isOpen());
    // Nothing else may use the port meanwhile: not the target, not a reset,
    // not a pin.
    click(window->ui->btnExecTarget);
    QVERIFY(!window->ui->btnExecTarget->isChecked());
    click(window->ui->btnResetTarget);
    click(window->pinPanel->button(0));
    const QString refusal = threadText("tr_err_jobrunning");
    QCOMPARE(lines(Error), QStringList(QVector<QString>(6, refusal).toList()));
    QCOMPARE(runningJob(), int(ComThread::Write));

    QTRY_COMPARE_WITH_TIMEOUT(runningJob(), 0, 20000);
    QVERIFY(window->close());
    QVERIFY(!window->session->isOpen());
}

void TestMainWindow::refusedPinPressLeavesTheButton_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("pushed");
    QTest::addColumn<bool>("latched");

    const int low = PinState::Low;
    const int high = PinState::High;
    QTest::newRow("momentary") << int(PinFunction::Momentary) << high << low << false;
    QTest::newRow("alternate released") << int(PinFunction::Alternate) << low << high << false;
    QTest::newRow("alternate latched") << int(PinFunction::Alternate) << low << high << true;
}

// The button shows the bridge's pin: a press refused during a write must not
// move it, or the button stays one press out of step with the pin.
void TestMainWindow::refusedPinPressLeavesTheButton()
{
    QFETCH(int, function);
    QFETCH(int, released);
    QFETCH(int, pushed);
    QFETCH(bool, latched);

    writeIni({{"config/pinreadinterval", 3600000},
              {"config/pinconf00", function},
              {"config/pinconf01", released},
              {"config/pinconf02", pushed}});
    open();
    FunctionButton *pin = window->pinPanel->button(0);
    if (latched)
        click(pin);
    const QString text = pin->text();
    const QString style = pin->styleSheet();
    const bool checked = pin->isChecked();
    const int state = pin->currentState;
    const int portBits = sim().pinPortBits();
    QCOMPARE(state, latched ? pushed : released);

    // A write that takes a while on a slow line.
    sim().setLineRate(4800);
    ui()->edtFlashWrite->setText(QStringLiteral(KIPLO_SAMPLE_HEX));
    click(ui()->btnWrite);
    QCOMPARE(runningJob(), int(ComThread::Write));
    sim().clearLog();
    auto unchanged = [&] {
        return pin->text() == text && pin->styleSheet() == style && pin->isChecked() == checked &&
               pin->currentState == state && !pin->isDown();
    };
    QTest::mousePress(pin, Qt::LeftButton);
    QVERIFY(unchanged());
    QTest::mouseRelease(pin, Qt::LeftButton);
    QVERIFY(unchanged());
    QCOMPARE(lines(Error), QStringList{threadText("tr_err_jobrunning")});
    QCOMPARE(runningJob(), int(ComThread::Write));

    QTRY_COMPARE_WITH_TIMEOUT(runningJob(), 0, 20000);
    QVERIFY(!pinLevelsSent(sim()));
    QVERIFY(unchanged());
    QCOMPARE(int(sim().pinPortBits()), portBits);
    // In step afterwards: the next press drives the pin and the button together.
    QTest::mousePress(pin, Qt::LeftButton);
    const int next = latched ? released : pushed;
    QCOMPARE(pin->currentState, next);
    QCOMPARE(int(sim().pinPortBits()) & 1, next == PinState::High ? 1 : 0);
    QTest::mouseRelease(pin, Qt::LeftButton);
    QCOMPARE(lines(Error), QStringList{threadText("tr_err_jobrunning")});
}

void TestMainWindow::acceptingSettingsStopsTheTarget()
{
    open();
    click(window->ui->btnExecTarget);
    QTRY_VERIFY(lines(Received).join("").contains("Hello"));
    QTimer::singleShot(0, window->configDialog, &QDialog::accept);
    window->ui->actionConfig->trigger();

    QVERIFY(!window->ui->btnExecTarget->isChecked());
    QVERIFY(window->ui->btnWrite->isEnabled());
    QVERIFY(!sim().targetRunning());
    QVERIFY(window->session->isOpen());
    QCOMPARE(lines(AppMessage).count(windowText("tr_msg_comportopened") + " SIM 115200bps"), 2);
    QCOMPARE(lines(Error), QStringList());
}

void TestMainWindow::settingsSavedWhenAccepted_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("stored");

    QTest::newRow("OK") << true << 250;
    QTest::newRow("Cancel") << false << 500;
}

// OK writes the settings to the file there and then, not only at exit; the
// window is still open when another reader looks.
void TestMainWindow::settingsSavedWhenAccepted()
{
    QFETCH(bool, accept);
    QFETCH(int, stored);
    open();
    handleDialogs([accept](QDialog *dialog) {
        dialog->findChild<QLineEdit *>("edtReadInterval")->setText("250");
        auto *buttons = dialog->findChild<QDialogButtonBox *>("btnOKCancel");
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    window->ui->actionConfig->trigger();

    QVERIFY(window->isVisible());
    QSettings file(iniFile(), QSettings::IniFormat);
    QCOMPARE(ConfigStore::load(file).value("pinreadinterval").toInt(), stored);
    QCOMPARE(file.contains("config/pinreadinterval"), accept);
}

void TestMainWindow::translationLookup_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("a row both faces share") << "Messages"
                                            << "tr_msg_completed"
                                            << "完了しました。";
    QTest::newRow("a row of the window") << "MainWindow"
                                         << "tr_selectfile"
                                         << "ファイル選択";
    QTest::newRow("a text without a row shows itself") << "Messages"
                                                       << "FlashROM:%1bytes * %2pages EEPROM:%3bytes"
                                                       << "FlashROM:%1bytes * %2pages EEPROM:%3bytes";
    QTest::newRow("the refusal during a job")
        << "ComThread"
        << "tr_err_jobrunning"
        << "書き込みまたは読み出しの実行中です。終わるまでお待ちください。";
}

// The window asks for the words both faces say in their shared context, its
// own in its own, and the communication thread's in that thread's.
void TestMainWindow::translationLookup()
{
    QFETCH(QString, context);
    QFETCH(QString, key);
    QFETCH(QString, text);

    QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), key.toLatin1().constData()), text);
    if (context != QLatin1String("ComThread"))
        QCOMPARE(windowText(key.toLatin1().constData()), text);
}

void TestMainWindow::firstStartGivesTheFusePaneItsWidth()
{
    // A device whose bit texts fit beside the other pane on the test
    // platform's screen of 800 pixels.
    QByteArray fuses;
    for (const char *name : {"low", "high", "ext"}) {
        fuses += QByteArray("<fuse name=\"") + name + '"';
        for (int bit = 0; bit < 8; ++bit)
            fuses += QByteArray(" bit") + char('0' + bit) + "=\"CKSEL" + char('0' + bit) + " 外部クロック\"";
        fuses += "/>\n";
    }
    QFile catalogue(dir->filePath("device.xml"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("<avrdevices><device name=\"ATmega328P\" signature=\"1E950F\">\n"
                    "<flash pagesize=\"128\" npages=\"256\"/><eeprom pagesize=\"4\" npages=\"256\"/>\n" +
                    fuses + "</device></avrdevices>\n");
    catalogue.close();

    // No saved splitters: the connection test labels the boxes, and the pane
    // is wide enough to show them whole.
    open();
    QCOMPARE(window->fusePanel->box(7)->text(), QString("7: CKSEL7 外部クロック"));
    const QScrollArea *area = window->ui->scrFuses;
    QVERIFY2(area->viewport()->width() >= area->widget()->sizeHint().width(),
             qPrintable(
                 QString("%1 < %2").arg(area->viewport()->width()).arg(area->widget()->sizeHint().width())));
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(window->width() <= window->screen()->availableGeometry().width());
    QVERIFY(window->close());
    window.reset();

    // A saved layout is the user's: kept as it was left.
    writeIni({{"gui/mainwindow.size", QSize(900, 700)}});
    open();
    window->ui->splMainH->setSizes({600, 270});
    const QList<int> saved = window->ui->splMainH->sizes();
    QVERIFY(window->close());
    window.reset();
    open();
    QCOMPARE(window->size(), QSize(900, 700));
    QCOMPARE(window->ui->splMainH->sizes(), saved);
}

void TestMainWindow::defaultSizeFitsFusesAndConsole_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("language");

    QTest::newRow("no answer, Japanese") << "SIM:none"
                                         << "ja";
    QTest::newRow("no answer, English") << "SIM:none"
                                        << "en";
    QTest::newRow("chip found") << "SIM"
                                << "ja";
}

// A first start, whether the chip answers or not, on a laptop's screen (the
// test platform's is too small for the form): the console shows at least
// eight lines, the newest in view, and whichever chip is chosen afterwards,
// its fuse bit texts are shown whole.
void TestMainWindow::defaultSizeFitsFusesAndConsole()
{
    QFETCH(QString, port);
    QFETCH(QString, language);
    setLanguage(language);
    open(port);
    for (int i = 0; i < 12; ++i)
        window->console->print(AppMessage, QString("line %1").arg(i), true);
    const QSize screen(1280, 800);
    fitToScreen(screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(window->width() <= screen.width());
    QVERIFY(window->height() <= screen.height());

    const Console *shown = window->console;
    const qreal line = shown->document()->lastBlock().layout()->lineAt(0).height();
    const int lines = int((shown->viewport()->height() - 2 * shown->document()->documentMargin()) / line);
    QVERIFY2(lines >= 8, qPrintable(QString("%1 lines").arg(lines)));
    QScrollBar *bar = shown->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    const QScrollArea *area = window->ui->scrFuses;
    for (const char *chip : {"ATmega328P", "ATtiny85", "ATmega128", "ATmega8", "ATtiny2313"}) {
        const int index = window->ui->cmbDevice->findText(chip);
        QVERIFY2(index >= 0, chip);
        window->ui->cmbDevice->setCurrentIndex(index);
        QVERIFY2(area->viewport()->width() >= area->widget()->sizeHint().width(),
                 qPrintable(QString("%1: %2 < %3")
                                .arg(chip)
                                .arg(area->viewport()->width())
                                .arg(area->widget()->sizeHint().width())));
    }
}

void TestMainWindow::aboutBox()
{
    writeIni({{"config/connectonboot", false}});
    open();
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool external = false;
    handleDialogs([&](QDialog *dialog) {
        auto *label = dialog->findChild<QLabel *>("txtVersion");
        title = dialog->windowTitle();
        text = label->text();
        format = label->textFormat();
        external = label->openExternalLinks();
        dialog->accept();
    });
    window->ui->actionAbout->trigger();
    QCOMPARE(title, QString("KIPLO"));
    QVERIFY2(text.startsWith("KIPLO 1.1.1.0<br><br>Copyright (C) "), qPrintable(text));
    QVERIFY2(
        text.contains("GPL-3.0-or-later: GNU GPL バージョン3以降 "
                      "<a href='https://gnu.org/licenses/gpl.html'>https://gnu.org/licenses/gpl.html</a>"),
        qPrintable(text));
    QCOMPARE(format, Qt::RichText);
    QVERIFY(external);
    QVERIFY(window->findChildren<QDialog *>("VersionDialog").isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
