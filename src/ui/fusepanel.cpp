// SPDX-License-Identifier: GPL-3.0-or-later
#include "fusepanel.h"

#include "deviceinfo.h"
#include "fusebytes.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLineEdit *hexByteEdit()
{
    auto *edit = new QLineEdit;
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), edit));
    edit->setMaxLength(2);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("DDDD")) + 12);
    return edit;
}

} // namespace

FusePanel::FusePanel(QVBoxLayout *layout, QObject *parent) : QObject(parent), panelLayout(layout)
{
    static const char *const editNames[3] = {"edtFuseLow", "edtFuseHigh", "edtFuseExt"};
    for (int group = 0; group < 3; ++group) {
        auto *row = new QHBoxLayout;
        captions[size_t(group)] = new QLabel(fuseGroupName(group));
        row->addWidget(captions[size_t(group)]);
        QLineEdit *edit = hexByteEdit();
        edit->setObjectName(QLatin1String(editNames[group]));
        edit->setToolTip(tr("tr_fuse_hextip"));
        valueEdits[size_t(group)] = edit;
        row->addWidget(edit);
        row->addStretch(1);
        layout->addLayout(row);
        connect(edit, &QLineEdit::textEdited, this,
                [this, group](const QString &text) { valueEdited(group, text); });
        connect(edit, &QLineEdit::editingFinished, this, [this, group] { showValue(group); });
        for (int bit = 7; bit >= 0; --bit) {
            auto *box = new QCheckBox(QStringLiteral("bit%1").arg(bit));
            boxes[size_t(group * 8 + bit)] = box;
            layout->addWidget(box);
            connect(box, &QCheckBox::toggled, this, [this, group] {
                if (!applyingValue)
                    showValue(group);
            });
        }
        showValue(group);
    }
}

void FusePanel::setDevice(const DeviceInfo &device)
{
    updi = device.programmingInterface == DeviceInfo::Interface::Updi;
    for (int i = 0; i < 24; ++i)
        boxes[size_t(i)]->setText(tr("%1: ").arg(i % 8) + device.fuseBitText[size_t(i)]);
    // A blank record (no device) keeps every group in view.
    for (int group = 0; group < 3; ++group) {
        const bool shown = !updi && (device.signature.isEmpty() || device.hasFuseGroup(group));
        captions[size_t(group)]->setVisible(shown);
        valueEdits[size_t(group)]->setVisible(shown);
        for (int bit = 0; bit < 8; ++bit)
            boxes[size_t(group * 8 + bit)]->setVisible(shown);
    }
    showConfig(device);
}

void FusePanel::showConfig(const DeviceInfo &device)
{
    // The old boxes go after the values they stand for: a box that loses the
    // focus as it goes finds nothing to show.
    QWidget *oldArea = configArea;
    configArea = nullptr;
    configEdits.clear();
    configValues.clear();
    delete oldArea;
    if (!updi)
        return;
    configArea = new QWidget;
    auto *grid = new QGridLayout(configArea);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < device.configBytes.size(); ++i) {
        const DeviceInfo::ConfigByte &byte = device.configBytes.at(i);
        auto *label = new QLabel(byte.name);
        label->setToolTip(byte.text);
        QLineEdit *edit = hexByteEdit();
        edit->setObjectName(QStringLiteral("edtConfig") + byte.name);
        edit->setToolTip(byte.text);
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        configEdits.append(edit);
        configValues.append(byte.defaultValue >= 0 ? byte.defaultValue : 0xFF);
        edit->setText(QString::asprintf("%02X", configValues.last()));
        connect(edit, &QLineEdit::textEdited, this,
                [this, i](const QString &text) { configEdited(i, text); });
        // An entry left incomplete goes back to the byte's value.
        connect(edit, &QLineEdit::editingFinished, this, [this, i] {
            if (i < configEdits.size())
                configEdits.at(i)->setText(QString::asprintf("%02X", configValues.at(i)));
        });
    }
    grid->setColumnStretch(2, 1);
    panelLayout->addWidget(configArea);
    // A widget added to a panel in view is shown only when asked.
    configArea->show();
}

void FusePanel::configEdited(int index, const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (text.size() == 2 && ok)
        configValues[index] = value;
}

void FusePanel::setBytes(const QByteArray &fuses)
{
    if (updi) {
        for (int i = 0; i < configEdits.size() && i < fuses.size(); ++i) {
            configValues[i] = uchar(fuses.at(i));
            configEdits.at(i)->setText(QString::asprintf("%02X", configValues.at(i)));
        }
        return;
    }
    const QByteArray groups = fuses.leftJustified(3, char(0xFF), true);
    const DeviceCatalogue::FuseBits bits =
        fuseBitsOf(reinterpret_cast<const unsigned char *>(groups.constData()));
    for (int i = 0; i < 24; ++i)
        boxes[size_t(i)]->setChecked(bits[size_t(i)]);
}

QByteArray FusePanel::bytes() const
{
    QByteArray fuses;
    if (updi) {
        for (int value : configValues)
            fuses.append(char(value));
        return fuses;
    }
    for (int group = 0; group < 3; ++group)
        fuses.append(char(groupValue(group)));
    return fuses;
}

int FusePanel::groupValue(int group) const
{
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (boxes[size_t(group * 8 + bit)]->isChecked())
            value |= 1 << bit;
    }
    return value;
}

void FusePanel::showValue(int group)
{
    valueEdits[size_t(group)]->setText(QString::asprintf("%02X", groupValue(group)));
}

void FusePanel::valueEdited(int group, const QString &text)
{
    // One digit is a value still being typed.
    if (text.size() != 2)
        return;
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok)
        return;
    applyingValue = true;
    for (int bit = 0; bit < 8; ++bit)
        boxes[size_t(group * 8 + bit)]->setChecked((value >> bit) & 1);
    applyingValue = false;
}
