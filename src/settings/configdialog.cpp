#include "configdialog.h"
#include "ui_configdialog.h"

#include "configstore.h"
#include "portlist.h"

namespace {

enum PinFunctionValue {
    FunctionDisabled = 0,
    FunctionMomentary = 1,
    FunctionAlternate = 2,
    FunctionInput = 3
};

QString pinConfKey(int pin, int k)
{
    return QStringLiteral("pinconf%1%2").arg(pin).arg(k);
}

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
    box->addItem(QStringLiteral("Low"), 1);
    box->addItem(QStringLiteral("High"), 2);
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

    ui->cmbSynchMode->addItem(tr("tr_async"), 1);
    ui->cmbSynchMode->addItem(QStringLiteral("SPI"), 2);
    for (int rate : {115200, 14400, 1800})
        ui->cmbBaudRate->addItem(QStringLiteral("%1").arg(rate), rate);
    for (const QString &name : PortList::offered())
        ui->cmbComPort->addItem(name, name);
    for (QComboBox *box : qAsConst(functionBoxes)) {
        box->addItem(tr("tr_disabled"), FunctionDisabled);
        box->addItem(tr("tr_momentary"), FunctionMomentary);
        box->addItem(tr("tr_alternate"), FunctionAlternate);
        box->addItem(tr("tr_input"), FunctionInput);
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &ConfigDialog::onPinFuncActivatedSlot);
    }
    for (QComboBox *box : qAsConst(pushedBoxes))
        fillLowHigh(box);
    ui->cmbNewLine->addItem(QStringLiteral("CR(\\r)"), QStringLiteral("\r"));
    ui->cmbNewLine->addItem(QStringLiteral("LF(\\n)"), QStringLiteral("\n"));
    ui->cmbNewLine->addItem(QStringLiteral("CRLF(\\r\\n)"), QStringLiteral("\r\n"));
    ui->cmbNewLine->addItem(tr("tr_none"), QString());
}

ConfigDialog::~ConfigDialog()
{
    delete ui;
}

void ConfigDialog::loadConfig(QSettings &settings)
{
    config = ConfigStore::load(settings);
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
    ui->chkConnectOnBoot->setChecked(config.value(QStringLiteral("connectonboot")).toBool());
    ui->chkExecTargetAfterWriting->setChecked(
        config.value(QStringLiteral("exectargetafterwriting")).toBool());
    selectValue(ui->cmbSynchMode, config.value(QStringLiteral("synchmode")));
    selectValue(ui->cmbComPort, config.value(QStringLiteral("comport")));
    selectValue(ui->cmbBaudRate, config.value(QStringLiteral("baudrate")));
    ui->edtSPIDelay->setText(config.value(QStringLiteral("spidelay")).toString());
    for (int pin = 0; pin < functionBoxes.size(); ++pin) {
        QComboBox *functionBox = functionBoxes[pin];
        selectValue(functionBox, config.value(pinConfKey(pin, 0)));
        updatePinRow(functionBox, functionBox->currentIndex());
        selectValue(initialBoxes[pin], config.value(pinConfKey(pin, 1)));
        selectValue(pushedBoxes[pin], config.value(pinConfKey(pin, 2)));
    }
    for (int pin = 0; pin < nameEdits.size(); ++pin)
        nameEdits[pin]->setText(config.value(QStringLiteral("pinname%1").arg(pin)).toString());
    ui->edtReadInterval->setText(config.value(QStringLiteral("pinreadinterval")).toString());
    selectValue(ui->cmbNewLine, config.value(QStringLiteral("newlinecode")));
    QDialog::showEvent(event);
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
    case FunctionDisabled:
        initialBox->setEnabled(false);
        pushedBox->setEnabled(false);
        break;
    case FunctionMomentary:
    case FunctionAlternate:
        initialBox->setEnabled(true);
        fillLowHigh(initialBox);
        pushedBox->setEnabled(true);
        break;
    case FunctionInput:
        initialBox->setEnabled(true);
        initialBox->clear();
        initialBox->addItem(tr("tr_hiz"), 3);
        initialBox->addItem(tr("tr_pullup"), 4);
        pushedBox->setEnabled(false);
        break;
    default:
        break;
    }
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
    config.insert(QStringLiteral("connectonboot"), ui->chkConnectOnBoot->isChecked());
    storeBox(QStringLiteral("synchmode"), ui->cmbSynchMode);
    storeBox(QStringLiteral("baudrate"), ui->cmbBaudRate);
    storeBox(QStringLiteral("comport"), ui->cmbComPort);
    config.insert(QStringLiteral("spidelay"), ui->edtSPIDelay->text().toInt(nullptr, 10));
    for (int pin = 0; pin < functionBoxes.size(); ++pin) {
        storeBox(pinConfKey(pin, 0), functionBoxes[pin]);
        storeBox(pinConfKey(pin, 1), initialBoxes[pin]);
        storeBox(pinConfKey(pin, 2), pushedBoxes[pin]);
    }
    for (int pin = 0; pin < nameEdits.size(); ++pin)
        config.insert(QStringLiteral("pinname%1").arg(pin), nameEdits[pin]->text());
    config.insert(QStringLiteral("pinreadinterval"), ui->edtReadInterval->text().toInt(nullptr, 10));
    storeBox(QStringLiteral("newlinecode"), ui->cmbNewLine);
    config.insert(QStringLiteral("exectargetafterwriting"), ui->chkExecTargetAfterWriting->isChecked());
}

void ConfigDialog::on_btnOKCancel_rejected() {}
