// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>
#include <array>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;
struct DeviceInfo;

// The fuse panel's captions and 24 check boxes (index group * 8 + bit; a
// checked box is a bit of value 1, as the chip reads it), and beside each
// caption the byte in two hex digits. The selected device labels the boxes
// with its bit texts and shows only the groups it has; the boxes keep their
// states across a change of device. A UPDI chip's configuration bytes show
// instead as one labelled two-digit box per byte (edtConfig<NAME>), with the
// byte's text as its tooltip, filled with the factory values.
class FusePanel : public QObject
{
    Q_OBJECT

public:
    // Fills layout: for each group its caption and value box, then bit 7
    // down to bit 0.
    explicit FusePanel(QVBoxLayout *layout, QObject *parent = nullptr);

    void setDevice(const DeviceInfo &device);
    QCheckBox *box(int index) const { return boxes[size_t(index)]; }
    // edtFuseLow, edtFuseHigh, edtFuseExt: two hex digits typed there set
    // the group's boxes, and a box toggled shows there. An entry left
    // incomplete goes back to what the boxes hold.
    QLineEdit *valueEdit(int group) const { return valueEdits[size_t(group)]; }
    // The device's fuseByteCount() bytes: by group (low, high, extended) on
    // ISP chips, one per configuration byte on UPDI chips.
    void setBytes(const QByteArray &fuses);
    QByteArray bytes() const;
    // The box of a UPDI chip's configuration byte, by its index.
    QLineEdit *configEdit(int index) const { return configEdits.value(index); }

private:
    void showConfig(const DeviceInfo &device);
    void configEdited(int index, const QString &text);
    int groupValue(int group) const;
    void showValue(int group);
    void valueEdited(int group, const QString &text);

    std::array<QLabel *, 3> captions{};
    std::array<QLineEdit *, 3> valueEdits{};
    std::array<QCheckBox *, 24> boxes{};
    QVBoxLayout *panelLayout = nullptr;
    QWidget *configArea = nullptr;
    QVector<QLineEdit *> configEdits;
    QVector<int> configValues;
    bool updi = false;
    // While typed digits set the boxes, the boxes leave the typing alone.
    bool applyingValue = false;
};
