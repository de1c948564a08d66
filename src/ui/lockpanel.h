// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct DeviceInfo;

// The lock byte below the fuse groups: its caption, a box for each lock bit
// the selected device has (checked: 1, not programmed) and the read and write
// buttons. A device without lock bits shows none of it.
class LockPanel : public QObject
{
    Q_OBJECT

public:
    explicit LockPanel(QVBoxLayout *layout, QObject *parent = nullptr);

    void setDevice(const DeviceInfo &device);
    void setByte(unsigned char value);
    unsigned char byte() const;
    QCheckBox *box(int bit) const { return boxes[size_t(bit)]; }
    QPushButton *readButton() const { return read; }
    QPushButton *writeButton() const { return write; }

private:
    QLabel *caption;
    std::array<QCheckBox *, 8> boxes{};
    // Bits the device has no lock bit for: written as 1.
    unsigned char unused = 0;
    QPushButton *read;
    QPushButton *write;
};
