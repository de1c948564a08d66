// SPDX-License-Identifier: GPL-3.0-or-later
#include "lockpanel.h"

#include "deviceinfo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LockPanel::LockPanel(QVBoxLayout *layout, QObject *parent) : QObject(parent)
{
    auto *row = new QHBoxLayout;
    caption = new QLabel(tr("ロックビット"));
    read = new QPushButton(tr("読み出し"));
    read->setObjectName(QStringLiteral("btnReadLock"));
    write = new QPushButton(tr("書き込み"));
    write->setObjectName(QStringLiteral("btnWriteLock"));
    row->addWidget(caption, 1);
    row->addWidget(write);
    row->addWidget(read);
    layout->addLayout(row);
    for (int bit = 7; bit >= 0; --bit) {
        auto *box = new QCheckBox(QStringLiteral("bit%1").arg(bit));
        box->setChecked(true);
        boxes[size_t(bit)] = box;
        layout->addWidget(box);
    }
}

void LockPanel::setDevice(const DeviceInfo &device)
{
    caption->setVisible(device.hasLockBits);
    read->setVisible(device.hasLockBits);
    write->setVisible(device.hasLockBits);
    unused = static_cast<unsigned char>(~device.lockBitMask());
    for (int bit = 0; bit < 8; ++bit) {
        const QString &name = device.lockBitName[size_t(bit)];
        const QString &text = device.lockBitText[size_t(bit)];
        boxes[size_t(bit)]->setText(tr("%1: ").arg(bit) + (text.isEmpty() ? name : text));
        boxes[size_t(bit)]->setVisible(device.hasLockBits && !name.isEmpty());
    }
}

void LockPanel::setByte(unsigned char value)
{
    for (int bit = 0; bit < 8; ++bit)
        boxes[size_t(bit)]->setChecked(value >> bit & 1);
}

unsigned char LockPanel::byte() const
{
    unsigned char value = unused;
    for (int bit = 0; bit < 8; ++bit) {
        if (boxes[size_t(bit)]->isChecked())
            value |= static_cast<unsigned char>(1u << bit);
    }
    return value;
}
