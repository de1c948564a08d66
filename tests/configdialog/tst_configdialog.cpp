// SPDX-License-Identifier: GPL-3.0-or-later
#include "configdialog.h"
#include "inifile.h"
#include "portlist.h"
#include "resources.h"
#include "simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

template <class T> T *child(QObject *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

QComboBox *box(QObject *dialog, const QString &name)
{
    return child<QComboBox>(dialog, name.toLatin1().constData());
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QVariantList itemData(const QComboBox *box)
{
    QVariantList data;
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i);
    return data;
}

// What a user's choice does: the box changes and emits activated.
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void press(QDialog *dialog, QDialogButtonBox::StandardButton button)
{
    child<QDialogButtonBox>(dialog, "btnOKCancel")->button(button)->click();
}

} // namespace

class TestConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void eachPinRowEditsItsPin();
    void itemTables();
    void portBoxTakesAnyName_data();
    void portBoxTakesAnyName();
    void firstShowWithDefaults();
    void updatePinRow_data();
    void updatePinRow();
    void cancelKeepsTheRecord();
    void handEditedFile();
    void acceptStoresTheDialogKeys();
    void emptyNewlineRoundTrips();
    void languageRoundTrips_data();
    void languageRoundTrips();
    void spiDelayFieldRefusesOutOfRange_data();
    void spiDelayFieldRefusesOutOfRange();
    void choosingABoardOffersItsRate_data();
    void choosingABoardOffersItsRate();

private:
    QString iniFile() const { return dir->filePath(QStringLiteral("kiplo.ini")); }
    // A file as a user might have edited it: "group/key" to text.
    void writeIni(const QVariantMap &values) const { writeIniFile(iniFile(), values); }
    void loadFromFile(ConfigDialog &dialog)
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        dialog.loadConfig(settings);
    }
    void saveToFile(ConfigDialog &dialog)
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        dialog.saveConfig(settings);
    }

    QTranslator translator;
    QScopedPointer<QTemporaryDir> dir;
};

void TestConfigDialog::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestConfigDialog::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestConfigDialog::eachPinRowEditsItsPin()
{
    // The widgets in the row labelled with a pin store that pin's settings.
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    auto *pins = child<QGridLayout>(&dialog, "gridLayout_3");
    const QStringList rows = {"PORTB,0", "PORTB,1", "PORTB,2", "PORTB,3", "DSR", "CTS"};
    for (int pin = 0; pin < 6; ++pin) {
        QCOMPARE(qobject_cast<QLabel *>(pins->itemAtPosition(pin + 1, 0)->widget())->text(), rows[pin]);
        qobject_cast<QLineEdit *>(pins->itemAtPosition(pin + 1, 1)->widget())
            ->setText(QString("name%1").arg(pin));
        if (pin < 4)
            choose(qobject_cast<QComboBox *>(pins->itemAtPosition(pin + 1, 2)->widget()),
                   pin % 2 ? "入力" : "モーメンタリ");
    }
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const ConfigData record = dialog.configData();
    for (int pin = 0; pin < 6; ++pin) {
        QCOMPARE(record.value(QString("pinname%1").arg(pin)).toString(), QString("name%1").arg(pin));
        if (pin < 4)
            QCOMPARE(record.value(QString("pinconf%1").arg(pin) + "0").toInt(), pin % 2 ? 3 : 1);
    }
}

void TestConfigDialog::itemTables()
{
    ConfigDialog dialog;
    auto *synch = box(&dialog, "cmbSynchMode");
    QCOMPARE(itemTexts(synch), QStringList({"調歩同期", "SPI", "STK500 (Arduino)",
                                            "STK500 v2 (Arduino Mega、ISPライター)", "UPDI (USBシリアル変換)"}));
    QCOMPARE(itemData(synch), QVariantList({1, 2, 3, 4, 5}));
    // The variant box offers the chosen method's variants, and nothing for
    // a method without.
    auto *variant = box(&dialog, "cmbVariant");
    choose(synch, "STK500 (Arduino)");
    QCOMPARE(itemTexts(variant), QStringList({"ブートローダー", "ISPスケッチ (ArduinoISP)"}));
    QCOMPARE(itemData(variant), QVariantList({"bootloader", "isp"}));
    QVERIFY(variant->isEnabled());
    choose(synch, "SPI");
    QCOMPARE(variant->count(), 0);
    QVERIFY(!variant->isEnabled());
    auto *baud = box(&dialog, "cmbBaudRate");
    QCOMPARE(itemTexts(baud), QStringList({"115200", "57600", "19200", "14400", "1800"}));
    QCOMPARE(itemData(baud), QVariantList({115200, 57600, 19200, 14400, 1800}));
    auto *newline = box(&dialog, "cmbNewLine");
    QCOMPARE(itemTexts(newline), QStringList({"CR(\\r)", "LF(\\n)", "CRLF(\\r\\n)", "なし"}));
    QCOMPARE(itemData(newline), QVariantList({"\r", "\n", "\r\n", QString()}));
    auto *language = box(&dialog, "cmbLanguage");
    QCOMPARE(itemTexts(language), QStringList({"自動(システムの言語)", "日本語", "英語"}));
    QCOMPARE(itemData(language), QVariantList({"auto", "ja", "en"}));
    for (int pin = 0; pin < 4; ++pin) {
        auto *function = box(&dialog, QString("cmbPB%1Func").arg(pin));
        QCOMPARE(itemTexts(function), QStringList({"無効", "モーメンタリ", "オルタネート", "入力"}));
        QCOMPARE(itemData(function), QVariantList({0, 1, 2, 3}));
        QCOMPARE(box(&dialog, QString("cmbPB%1Init").arg(pin))->count(), 0);
        QCOMPARE(itemData(box(&dialog, QString("cmbPB%1Pushed").arg(pin))), QVariantList({1, 2}));
    }

    // This machine's ports first, with what is known of them, then the fixed
    // names, then the simulator; each name once and carried as its data.
    auto *port = box(&dialog, "cmbComPort");
    QStringList names;
    for (const QVariant &data : itemData(port))
        names << data.toString();
    QCOMPARE(names, PortList::offered());
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    QCOMPARE(names.last(), QString("SIM"));
    QCOMPARE(names.filter("SIM:"), QStringList());
    const int com1 = names.indexOf("COM1");
    QVERIFY(com1 >= 0);
    for (int i = 0; i < 20; ++i)
        QVERIFY(names.contains(QString("COM%1").arg(i + 1)));
#ifndef Q_OS_WIN
    for (const QString &name : names.mid(0, com1))
        QVERIFY2(name.startsWith('/'), qPrintable(name));
#endif
}

void TestConfigDialog::portBoxTakesAnyName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a path not listed") << "/dev/pts/0"
                                       << "/dev/pts/0";
    QTest::newRow("a simulated chip") << "SIM:ATmega88"
                                      << "SIM:ATmega88";
    QTest::newRow("a listed port chosen")
        << QString("/dev/ttyACM0 \u2014 Arduino Uno (2341:0043) #7523") << "/dev/ttyACM0";
    QTest::newRow("a listed port by its name") << "/dev/ttyACM0"
                                               << "/dev/ttyACM0";
    QTest::newRow("blanks around") << "  COM7 "
                                   << "COM7";
    QTest::newRow("nothing: the stored port stays") << ""
                                                    << "COM99";
}

void TestConfigDialog::portBoxTakesAnyName()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    PortList::setEnumerator([] {
        PortInfo uno;
        uno.name = uno.path = QStringLiteral("/dev/ttyACM0");
        uno.description = QStringLiteral("Arduino Uno");
        uno.vid = 0x2341;
        uno.pid = 0x0043;
        uno.serialNumber = QStringLiteral("7523");
        return QVector<PortInfo>{uno};
    });
    writeIni({{"config/comport", "COM99"}});
    ConfigDialog dialog;
    PortList::setEnumerator(nullptr);
    loadFromFile(dialog);
    dialog.show();
    auto *port = box(&dialog, "cmbComPort");
    QCOMPARE(port->itemText(0), QString("/dev/ttyACM0 \u2014 Arduino Uno (2341:0043) #7523"));
    QVERIFY(port->isEditable());
    QCOMPARE(port->currentText(), QString("COM99"));
    // Typed as a user types, key by key: nothing may complete or jump. A
    // label is chosen from the list instead.
    port->lineEdit()->clear();
    if (typed.contains(QChar(0x2014)))
        port->setCurrentIndex(port->findText(typed));
    else
        QTest::keyClicks(port->lineEdit(), typed);
    QCOMPARE(port->currentText(), typed);
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.configData().value("comport").toString(), stored);
}

void TestConfigDialog::firstShowWithDefaults()
{
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();

    QVERIFY(child<QCheckBox>(&dialog, "chkConnectOnBoot")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "chkExecTargetAfterWriting")->isChecked());
    QCOMPARE(box(&dialog, "cmbSynchMode")->currentText(), QString("調歩同期"));
    QCOMPARE(box(&dialog, "cmbComPort")->currentText(), QString("COM1"));
    QCOMPARE(box(&dialog, "cmbBaudRate")->currentText(), QString("115200"));
    QCOMPARE(child<QSpinBox>(&dialog, "edtSPIDelay")->value(), 100);
    const QStringList names = {"PB0", "PB1", "PB2", "PB3", "DSR", "CTS"};
    for (int pin = 0; pin < 4; ++pin) {
        QCOMPARE(box(&dialog, QString("cmbPB%1Func").arg(pin))->currentText(), QString("オルタネート"));
        auto *initial = box(&dialog, QString("cmbPB%1Init").arg(pin));
        QCOMPARE(itemTexts(initial), QStringList({"Low", "High"}));
        QCOMPARE(initial->currentText(), QString("Low"));
        QVERIFY(initial->isEnabled());
        auto *pushed = box(&dialog, QString("cmbPB%1Pushed").arg(pin));
        QCOMPARE(pushed->currentText(), QString("High"));
        QVERIFY(pushed->isEnabled());
    }
    for (int pin = 0; pin < 6; ++pin)
        QCOMPARE(child<QLineEdit>(&dialog, qPrintable(QString("edtPinName%1").arg(pin)))->text(), names[pin]);
    QCOMPARE(child<QLineEdit>(&dialog, "edtReadInterval")->text(), QString("500"));
    QCOMPARE(box(&dialog, "cmbNewLine")->currentText(), QString("LF(\\n)"));
    QCOMPARE(box(&dialog, "cmbLanguage")->currentData(), QVariant("auto"));
}

void TestConfigDialog::updatePinRow_data()
{
    // Each choice names the box of pin 2 ("Func" or "Init") and the item.
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("initialItems");
    QTest::addColumn<QString>("initialCurrent");
    QTest::addColumn<bool>("initialEnabled");
    QTest::addColumn<bool>("pushedEnabled");

    QTest::newRow("input refills and disables pushed")
        << QStringList{"Func:入力"} << QStringList{"ハイインピーダンス", "プルアップ"} << "ハイインピーダンス"
        << true << false;
    QTest::newRow("disabled keeps the items")
        << QStringList{"Func:入力", "Func:無効"} << QStringList{"ハイインピーダンス", "プルアップ"}
        << "ハイインピーダンス" << false << false;
    QTest::newRow("momentary to alternate resets to low")
        << QStringList{"Func:モーメンタリ", "Init:High", "Func:オルタネート"} << QStringList{"Low", "High"}
        << "Low" << true << true;
    QTest::newRow("input to momentary gives low and high")
        << QStringList{"Func:入力", "Init:プルアップ", "Func:モーメンタリ"} << QStringList{"Low", "High"}
        << "Low" << true << true;
}

void TestConfigDialog::updatePinRow()
{
    QFETCH(QStringList, choices);
    QFETCH(QStringList, initialItems);
    QFETCH(QString, initialCurrent);
    QFETCH(bool, initialEnabled);
    QFETCH(bool, pushedEnabled);

    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    auto *initial = box(&dialog, "cmbPB2Init");
    auto *pushed = box(&dialog, "cmbPB2Pushed");
    for (const QString &choice : choices)
        choose(box(&dialog, "cmbPB2" + choice.section(':', 0, 0)), choice.section(':', 1));

    QCOMPARE(itemTexts(initial), initialItems);
    QCOMPARE(initial->currentText(), initialCurrent);
    QCOMPARE(initial->isEnabled(), initialEnabled);
    QCOMPARE(pushed->isEnabled(), pushedEnabled);
    QCOMPARE(itemTexts(pushed), QStringList({"Low", "High"}));
    // The other pins stay as they were.
    QVERIFY(box(&dialog, "cmbPB1Pushed")->isEnabled());
    QCOMPARE(box(&dialog, "cmbPB1Init")->currentText(), QString("Low"));
}

void TestConfigDialog::cancelKeepsTheRecord()
{
    ConfigDialog dialog;
    loadFromFile(dialog);
    const ConfigData before = dialog.configData();
    dialog.show();
    choose(box(&dialog, "cmbPB0Func"), "入力");
    choose(box(&dialog, "cmbBaudRate"), "1800");
    child<QLineEdit>(&dialog, "edtPinName4")->setText("edited");
    child<QCheckBox>(&dialog, "chkConnectOnBoot")->setChecked(false);
    press(&dialog, QDialogButtonBox::Cancel);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.configData(), before);
    dialog.show();
    QCOMPARE(box(&dialog, "cmbPB0Func")->currentText(), QString("オルタネート"));
    QVERIFY(box(&dialog, "cmbPB0Pushed")->isEnabled());
    QCOMPARE(box(&dialog, "cmbBaudRate")->currentText(), QString("115200"));
    QCOMPARE(child<QLineEdit>(&dialog, "edtPinName4")->text(), QString("DSR"));
    QVERIFY(child<QCheckBox>(&dialog, "chkConnectOnBoot")->isChecked());
}

void TestConfigDialog::handEditedFile()
{
    writeIni({{"config/baudrate", "9600"},
              {"config/comport", "COM99"},
              {"config/spidelay", "fast"},
              {"config/pinreadinterval", "12x"},
              {"config/synchmode", "2"},
              {"config/pinconf10", "7"},
              {"config/pinconf11", "2"},
              {"config/pinconf32", "5"}});
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();

    QCOMPARE(box(&dialog, "cmbBaudRate")->currentIndex(), -1);
    QCOMPARE(box(&dialog, "cmbComPort")->currentIndex(), -1);
    QCOMPARE(box(&dialog, "cmbSynchMode")->currentText(), QString("SPI"));
    QCOMPARE(child<QSpinBox>(&dialog, "edtSPIDelay")->value(), 0);
    // A function that matches no item leaves the row as Disabled.
    QCOMPARE(box(&dialog, "cmbPB1Func")->currentIndex(), -1);
    QVERIFY(!box(&dialog, "cmbPB1Init")->isEnabled());
    QVERIFY(!box(&dialog, "cmbPB1Pushed")->isEnabled());
    QCOMPARE(box(&dialog, "cmbPB1Init")->currentIndex(), -1);
    QCOMPARE(box(&dialog, "cmbPB3Pushed")->currentIndex(), -1);

    press(&dialog, QDialogButtonBox::Ok);
    const ConfigData record = dialog.configData();
    QCOMPARE(record.value("spidelay"), QVariant(0));
    QCOMPARE(record.value("pinreadinterval"), QVariant(0));
    QCOMPARE(record.value("synchmode"), QVariant(2));
    // Boxes without a current item keep what the file held.
    QCOMPARE(record.value("baudrate").toInt(), 9600);
    QCOMPARE(record.value("comport").toString(), QString("COM99"));
    QCOMPARE(record.value("pinconf10").toInt(), 7);
    QCOMPARE(record.value("pinconf11").toInt(), 2);
    QCOMPARE(record.value("pinconf32").toInt(), 5);
    QCOMPARE(record.size(), 28);
}

void TestConfigDialog::acceptStoresTheDialogKeys()
{
    writeIni({{"config/pipename", "mypipe"},
              {"config/tcpport", "4711"},
              {"config/targetif", "3"},
              {"config/unknownkey", "untouched"},
              {"gui/showerror", "false"}});
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    box(&dialog, "cmbComPort")->setEditText("SIM:ATmega88");
    choose(box(&dialog, "cmbBaudRate"), "14400");
    choose(box(&dialog, "cmbPB1Func"), "入力");
    choose(box(&dialog, "cmbPB1Init"), "プルアップ");
    choose(box(&dialog, "cmbPB3Func"), "モーメンタリ");
    choose(box(&dialog, "cmbPB3Pushed"), "Low");
    choose(box(&dialog, "cmbNewLine"), "CRLF(\\r\\n)");
    child<QLineEdit>(&dialog, "edtPinName5")->setText("ready");
    child<QLineEdit>(&dialog, "edtReadInterval")->setText("250");
    child<QCheckBox>(&dialog, "chkExecTargetAfterWriting")->setChecked(true);
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    ConfigData expected = dialog.configData();
    QCOMPARE(expected.size(), 28);
    for (const char *key : {"pipename", "tcpport", "targetif"})
        QVERIFY(!expected.contains(key));
    QCOMPARE(expected.value("comport"), QVariant("SIM:ATmega88"));
    QCOMPARE(expected.value("baudrate"), QVariant(14400));
    QCOMPARE(expected.value("pinconf10"), QVariant(3));
    QCOMPARE(expected.value("pinconf11"), QVariant(4));
    QCOMPARE(expected.value("pinconf30"), QVariant(1));
    QCOMPARE(expected.value("pinconf32"), QVariant(1));
    QCOMPARE(expected.value("pinname5"), QVariant("ready"));
    QCOMPARE(expected.value("pinreadinterval"), QVariant(250));
    QCOMPARE(expected.value("newlinecode"), QVariant("\r\n"));
    QCOMPARE(expected.value("exectargetafterwriting"), QVariant(true));
    QCOMPARE(expected.value("connectonboot"), QVariant(true));
    saveToFile(dialog);

    QSettings settings(iniFile(), QSettings::IniFormat);
    settings.beginGroup("config");
    QCOMPARE(settings.childKeys().size(), 32);
    QCOMPARE(settings.value("pipename").toString(), QString("mypipe"));
    QCOMPARE(settings.value("tcpport").toString(), QString("4711"));
    QCOMPARE(settings.value("targetif").toString(), QString("3"));
    QCOMPARE(settings.value("unknownkey").toString(), QString("untouched"));
    settings.endGroup();
    QCOMPARE(settings.value("gui/showerror").toString(), QString("false"));

    // The next start reads back what was stored.
    ConfigDialog next;
    loadFromFile(next);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(next.configData().value(it.key()).toString(), it.value().toString());
    QCOMPARE(next.configData().value("pipename"), QVariant("mypipe"));
}

void TestConfigDialog::emptyNewlineRoundTrips()
{
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    choose(box(&dialog, "cmbNewLine"), "なし");
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.configData().value("newlinecode"), QVariant(QString()));
    saveToFile(dialog);

    ConfigDialog next;
    loadFromFile(next);
    QCOMPARE(next.configData().value("newlinecode").toString(), QString());
    next.show();
    QCOMPARE(box(&next, "cmbNewLine")->currentText(), QString("なし"));
}

void TestConfigDialog::languageRoundTrips_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("auto to English") << "auto"
                                     << "自動(システムの言語)"
                                     << "英語";
    QTest::newRow("English to Japanese") << "en"
                                         << "英語"
                                         << "日本語";
    QTest::newRow("unknown value shown as auto") << "klingon"
                                                 << "自動(システムの言語)"
                                                 << "";
}

// The box shows the stored language (any other value as auto), OK stores the
// choice, and the note says when it takes effect.
void TestConfigDialog::languageRoundTrips()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);

    writeIni({{"config/language", stored}});
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    auto *language = box(&dialog, "cmbLanguage");
    QCOMPARE(language->currentText(), shown);
    QCOMPARE(child<QLabel>(&dialog, "lblLanguageNote")->text(), QString("次回の起動から有効になります。"));
    if (!chosen.isEmpty())
        choose(language, chosen);
    press(&dialog, QDialogButtonBox::Ok);
    saveToFile(dialog);

    ConfigDialog next;
    loadFromFile(next);
    const QString expected = chosen.isEmpty() ? "auto" : language->currentData().toString();
    QCOMPARE(next.configData().value("language").toString(), expected);
}

void TestConfigDialog::spiDelayFieldRefusesOutOfRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");

    QTest::newRow("the top") << "10000" << 10000;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("beyond the top") << "99999999" << 9999;
    QTest::newRow("negative") << "-5" << 5;
}

// The field takes no keystroke that would leave the range.
void TestConfigDialog::spiDelayFieldRefusesOutOfRange()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);

    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget *field = child<QWidget>(&dialog, "edtSPIDelay");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.configData().value("spidelay").toInt(), stored);
}

void TestConfigDialog::choosingABoardOffersItsRate_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("variant"); // empty: the variant box is left alone
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("storedVariant");
    const QString stk500 = "STK500 (Arduino)";
    QTest::newRow("bridge to boot loader") << QVariantMap{{"config/synchmode", 1}, {"config/baudrate", 14400}}
                                           << stk500 << QString() << 115200 << "bootloader";
    QTest::newRow("boot loader to sketch") << QVariantMap{{"config/synchmode", 3}, {"config/baudrate", 57600}}
                                           << stk500 << "ISPスケッチ (ArduinoISP)" << 19200 << "isp";
    QTest::newRow("sketch to bridge")
        << QVariantMap{{"config/synchmode", 3}, {"config/stk500variant", "isp"}, {"config/baudrate", 19200}}
        << "調歩同期" << QString() << 115200 << "isp";
    QTest::newRow("bridge to spi keeps the rate")
        << QVariantMap{{"config/synchmode", 1}, {"config/baudrate", 14400}} << "SPI" << QString() << 14400
        << "bootloader";
    QTest::newRow("same board again keeps the rate")
        << QVariantMap{{"config/synchmode", 3}, {"config/baudrate", 57600}} << stk500 << "ブートローダー"
        << 57600 << "bootloader";
}

void TestConfigDialog::choosingABoardOffersItsRate()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, method);
    QFETCH(QString, variant);
    QFETCH(int, rate);
    QFETCH(QString, storedVariant);
    writeIni(stored);
    ConfigDialog dialog;
    loadFromFile(dialog);
    dialog.show();
    QComboBox *variantBox = box(&dialog, "cmbVariant");
    QCOMPARE(variantBox->isEnabled(), stored.value("config/synchmode").toInt() == 3);
    choose(box(&dialog, "cmbSynchMode"), method);
    QCOMPARE(variantBox->isEnabled(), method.startsWith("STK500"));
    if (!variant.isEmpty())
        choose(variantBox, variant);
    QCOMPARE(box(&dialog, "cmbBaudRate")->currentData(), QVariant(rate));
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.configData().value("baudrate"), QVariant(rate));
    QCOMPARE(dialog.configData().value("stk500variant"), QVariant(storedVariant));
}

QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
