// SPDX-License-Identifier: GPL-3.0-or-later
#include "fusepanel.h"

#include "deviceinfo.h"
#include "fusebytes.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

FusePanel::FusePanel(QVBoxLayout *layout, QObject *parent) : QObject(parent)
{
    static const char *const editNames[3] = {"edtFuseLow", "edtFuseHigh", "edtFuseExt"};
    for (int group = 0; group < 3; ++group) {
        auto *row = new QHBoxLayout;
        captions[size_t(group)] = new QLabel(fuseGroupName(group));
        row->addWidget(captions[size_t(group)]);
        auto *edit = new QLineEdit;
        edit->setObjectName(QLatin1String(editNames[group]));
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), edit));
        edit->setMaxLength(2);
        edit->setToolTip(tr("tr_fuse_hextip"));
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("DDDD")) + 12);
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
    for (int i = 0; i < 24; ++i)
        boxes[size_t(i)]->setText(tr("%1: ").arg(i % 8) + device.fuseBitText[size_t(i)]);
    // A blank record (no device) keeps every group in view.
    for (int group = 0; group < 3; ++group) {
        const bool shown = device.signature.isEmpty() || device.hasFuseGroup(group);
        captions[size_t(group)]->setVisible(shown);
        valueEdits[size_t(group)]->setVisible(shown);
        for (int bit = 0; bit < 8; ++bit)
            boxes[size_t(group * 8 + bit)]->setVisible(shown);
    }
}

void FusePanel::setBytes(const unsigned char fuses[3])
{
    const DeviceCatalogue::FuseBits bits = fuseBitsOf(fuses);
    for (int i = 0; i < 24; ++i)
        boxes[size_t(i)]->setChecked(bits[size_t(i)]);
}

void FusePanel::bytes(unsigned char fuses[3]) const
{
    DeviceCatalogue::FuseBits bits;
    for (int i = 0; i < 24; ++i)
        bits[size_t(i)] = boxes[size_t(i)]->isChecked();
    fuseBytesOf(bits, fuses);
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
