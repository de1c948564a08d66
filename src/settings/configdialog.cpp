// SPDX-License-Identifier: GPL-3.0-or-later
#include "configdialog.h"
#include "methodtable.h"
#include "ui_configdialog.h"

#include "configstore.h"
#include "portlist.h"

namespace {

// Values read from the file are text while the items carry ints, so the match
// is by value: the text "115200" selects the item 115200.
int indexOfValue(const QComboBox *box, const QVariant &value)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant data = box->itemData(i);
        bool matches;
        if (data.type() == QVariant::Int) {
            bool ok = false;
            const int number = value.toInt(&ok);
            matches = ok && number == data.toInt();
        } else {
            matches = value.isValid() && value.toString() == data.toString();
        }
        if (matches)
            return i;
    }
    return -1;
}

void selectValue(QComboBox *box, const QVariant &value)
{
    box->setCurrentIndex(indexOfValue(box, value));
}

void fillLowHigh(QComboBox *box)
{
    box->clear();
    box->addItem(QStringLiteral("Low"), int(PinState::Low));
    box->addItem(QStringLiteral("High"), int(PinState::High));
}

} // namespace

ConfigDialog::ConfigDialog(QWidget *parent) : QDialog(parent), ui(new Ui::ConfigDialog)
{
    ui->setupUi(this);

    functionBoxes = {ui->cmbPB0Func, ui->cmbPB1Func, ui->cmbPB2Func, ui->cmbPB3Func};
    initialBoxes = {ui->cmbPB0Init, ui->cmbPB1Init, ui->cmbPB2Init, ui->cmbPB3Init};
    pushedBoxes = {ui->cmbPB0Pushed, ui->cmbPB1Pushed, ui->cmbPB2Pushed, ui->cmbPB3Pushed};
    nameEdits = {ui->edtPinName0, ui->edtPinName1, ui->edtPinName2,
                 ui->edtPinName3, ui->edtPinName4, ui->edtPinName5};

    for (const MethodInfo &method : MethodTable::methods())
        ui->cmbSynchMode->addItem(MethodTable::label(method), method.mode);
    connect(ui->cmbSynchMode, QOverload<int>::of(&QComboBox::activated), this,
            &ConfigDialog::onMethodActivated);
    connect(ui->cmbVariant, QOverload<int>::of(&QComboBox::activated), this,
            &ConfigDialog::onMethodActivated);
    // The bridge's rates, an older Arduino boot loader's 57600 and the ISP
    // sketch's 19200.
    for (int rate : {115200, 57600, 19200, 14400, 1800})
        ui->cmbBaudRate->addItem(QStringLiteral("%1").arg(rate), rate);
    // Any name or path may be typed. Without completion: it turned a typed
    // /dev/pts/0 into the first listed name that began alike.
    ui->cmbComPort->setEditable(true);
    ui->cmbComPort->setCompleter(nullptr);
    ui->cmbComPort->setInsertPolicy(QComboBox::NoInsert);
    for (const PortInfo &port : PortList::offeredPorts())
        ui->cmbComPort->addItem(PortList::label(port), port.name);
    for (QComboBox *box : qAsConst(functionBoxes)) {
        box->addItem(tr("tr_disabled"), int(PinFunction::Disabled));
        box->addItem(tr("tr_momentary"), int(PinFunction::Momentary));
        box->addItem(tr("tr_alternate"), int(PinFunction::Alternate));
        box->addItem(tr("tr_input"), int(PinFunction::Input));
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &ConfigDialog::onPinFuncActivatedSlot);
    }
    for (QComboBox *box : qAsConst(pushedBoxes))
        fillLowHigh(box);
    ui->cmbNewLine->addItem(QStringLiteral("CR(\\r)"), QStringLiteral("\r"));
    ui->cmbNewLine->addItem(QStringLiteral("LF(\\n)"), QStringLiteral("\n"));
    ui->cmbNewLine->addItem(QStringLiteral("CRLF(\\r\\n)"), QStringLiteral("\r\n"));
    ui->cmbNewLine->addItem(tr("tr_none"), QString());
    ui->cmbLanguage->addItem(tr("tr_lang_auto"), QStringLiteral("auto"));
    ui->cmbLanguage->addItem(tr("tr_lang_ja"), QStringLiteral("ja"));
    ui->cmbLanguage->addItem(tr("tr_lang_en"), QStringLiteral("en"));
    // A value outside the range cannot be typed.
    ui->edtSPIDelay->setRange(ConfigStore::spiDelayMinimum, ConfigStore::spiDelayMaximum);
}

ConfigDialog::~ConfigDialog()
{
    delete ui;
}

void ConfigDialog::loadConfig(QSettings &settings, QStringList *warnings)
{
    config = ConfigStore::load(settings, warnings);
}

void ConfigDialog::saveConfig(QSettings &settings)
{
    ConfigStore::save(settings, config);
}

ConfigData ConfigDialog::configData() const
{
    return config;
}

void ConfigDialog::showEvent(QShowEvent *event)
{
    ui->chkConnectOnBoot->setChecked(config.value(SettingsKey::connectOnBoot).toBool());
    ui->chkExecTargetAfterWriting->setChecked(config.value(SettingsKey::execTargetAfterWriting).toBool());
    selectValue(ui->cmbSynchMode, config.value(SettingsKey::synchMode));
    fillVariants();
    selectValue(ui->cmbVariant, config.value(SettingsKey::variant));
    shownMethod = chosenMethod();
    selectValue(ui->cmbComPort, config.value(SettingsKey::comPort));
    if (ui->cmbComPort->currentIndex() < 0)
        ui->cmbComPort->setEditText(config.value(SettingsKey::comPort).toString());
    selectValue(ui->cmbBaudRate, config.value(SettingsKey::baudRate));
    ui->edtSPIDelay->setValue(config.value(SettingsKey::spiDelay).toInt());
    for (int pin = 0; pin < functionBoxes.size(); ++pin) {
        QComboBox *functionBox = functionBoxes[pin];
        selectValue(functionBox, config.value(SettingsKey::pinConf(pin, 0)));
        updatePinRow(functionBox, functionBox->currentIndex());
        selectValue(initialBoxes[pin], config.value(SettingsKey::pinConf(pin, 1)));
        selectValue(pushedBoxes[pin], config.value(SettingsKey::pinConf(pin, 2)));
    }
    for (int pin = 0; pin < nameEdits.size(); ++pin)
        nameEdits[pin]->setText(config.value(SettingsKey::pinName(pin)).toString());
    ui->edtReadInterval->setText(config.value(SettingsKey::pinReadInterval).toString());
    selectValue(ui->cmbNewLine, config.value(SettingsKey::newlineCode));
    selectValue(ui->cmbLanguage, config.value(SettingsKey::language));
    // Any other stored value stands for auto.
    if (ui->cmbLanguage->currentIndex() < 0)
        ui->cmbLanguage->setCurrentIndex(0);
    QDialog::showEvent(event);
}

const MethodInfo *ConfigDialog::chosenMethod() const
{
    const int mode = ui->cmbSynchMode->currentData().toInt();
    const MethodInfo *variant = MethodTable::findVariant(mode, ui->cmbVariant->currentData().toString());
    return variant ? variant : MethodTable::find(mode);
}

void ConfigDialog::fillVariants()
{
    // The box keeps its choice while the method stays.
    const int mode = ui->cmbSynchMode->currentData().toInt();
    if (ui->cmbVariant->property("mode").toInt() == mode && ui->cmbVariant->count() > 0)
        return;
    ui->cmbVariant->clear();
    for (const MethodInfo &variant : MethodTable::variants(mode))
        ui->cmbVariant->addItem(MethodTable::variantLabel(variant), QLatin1String(variant.variantName));
    ui->cmbVariant->setProperty("mode", mode);
    ui->cmbVariant->setEnabled(ui->cmbVariant->count() > 0);
}

void ConfigDialog::onMethodActivated()
{
    fillVariants();
    // A board talks at its own rate: choosing one, or leaving one for the
    // bridge, offers that device's usual rate (the bridge and the SPI
    // wiring share theirs).
    const MethodInfo *chosen = chosenMethod();
    if (MethodTable::changesRate(shownMethod, chosen))
        selectValue(ui->cmbBaudRate, chosen->defaultBaud);
    shownMethod = chosen;
}

void ConfigDialog::onPinFuncActivatedSlot(int index)
{
    updatePinRow(qobject_cast<QComboBox *>(sender()), index);
}

void ConfigDialog::updatePinRow(QComboBox *functionBox, int index)
{
    const int pin = functionBoxes.indexOf(functionBox);
    if (pin < 0)
        return;
    QComboBox *initialBox = initialBoxes[pin];
    QComboBox *pushedBox = pushedBoxes[pin];
    switch (functionBox->itemData(index).toInt()) {
    case PinFunction::Disabled:
        initialBox->setEnabled(false);
        pushedBox->setEnabled(false);
        break;
    case PinFunction::Momentary:
    case PinFunction::Alternate:
        initialBox->setEnabled(true);
        fillLowHigh(initialBox);
        pushedBox->setEnabled(true);
        break;
    case PinFunction::Input:
        initialBox->setEnabled(true);
        initialBox->clear();
        initialBox->addItem(tr("tr_hiz"), int(PinState::HiZ));
        initialBox->addItem(tr("tr_pullup"), int(PinState::PullUp));
        pushedBox->setEnabled(false);
        break;
    default:
        break;
    }
}

QString ConfigDialog::chosenPort() const
{
    // The text shown is an offered port's label or what the user typed.
    const QString text = ui->cmbComPort->currentText().trimmed();
    const int index = ui->cmbComPort->findText(text, Qt::MatchExactly);
    return index >= 0 ? ui->cmbComPort->itemData(index).toString() : text;
}

void ConfigDialog::on_btnOKCancel_accepted()
{
    const ConfigData previous = config;
    config.clear();
    // A box without a current item shows a stored value that matched none of
    // its items; keeping that value means confirming never erases it.
    auto storeBox = [&](const QString &key, const QComboBox *box) {
        if (box->currentIndex() >= 0)
            config.insert(key, box->currentData());
        else if (previous.contains(key))
            config.insert(key, previous.value(key));
    };
    config.insert(SettingsKey::connectOnBoot, ui->chkConnectOnBoot->isChecked());
    storeBox(SettingsKey::synchMode, ui->cmbSynchMode);
    storeBox(SettingsKey::variant, ui->cmbVariant);
    storeBox(SettingsKey::baudRate, ui->cmbBaudRate);
    const QString port = chosenPort();
    if (!port.isEmpty())
        config.insert(SettingsKey::comPort, port);
    else if (previous.contains(SettingsKey::comPort))
        config.insert(SettingsKey::comPort, previous.value(SettingsKey::comPort));
    config.insert(SettingsKey::spiDelay, ui->edtSPIDelay->value());
    for (int pin = 0; pin < functionBoxes.size(); ++pin) {
        storeBox(SettingsKey::pinConf(pin, 0), functionBoxes[pin]);
        storeBox(SettingsKey::pinConf(pin, 1), initialBoxes[pin]);
        storeBox(SettingsKey::pinConf(pin, 2), pushedBoxes[pin]);
    }
    for (int pin = 0; pin < nameEdits.size(); ++pin)
        config.insert(SettingsKey::pinName(pin), nameEdits[pin]->text());
    config.insert(SettingsKey::pinReadInterval, ui->edtReadInterval->text().toInt(nullptr, 10));
    storeBox(SettingsKey::newlineCode, ui->cmbNewLine);
    config.insert(SettingsKey::execTargetAfterWriting, ui->chkExecTargetAfterWriting->isChecked());
    storeBox(SettingsKey::language, ui->cmbLanguage);
}

void ConfigDialog::on_btnOKCancel_rejected() {}
