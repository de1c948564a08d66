#pragma once

#include <QObject>
#include <array>

class QCheckBox;
class QLabel;
class QVBoxLayout;
struct DeviceInfo;

// The fuse panel's captions and 24 check boxes (index group * 8 + bit; a
// checked box is a bit of value 1, as the chip reads it). The selected device
// labels the boxes with its bit texts and shows only the groups it has; the
// boxes keep their states across a change of device.
class FusePanel : public QObject
{
    Q_OBJECT

public:
    // Fills layout: for each group its caption, then bit 7 down to bit 0.
    explicit FusePanel(QVBoxLayout *layout, QObject *parent = nullptr);

    void setDevice(const DeviceInfo &device);
    QCheckBox *box(int index) const { return boxes[size_t(index)]; }
    void setBytes(const unsigned char fuses[3]);
    void bytes(unsigned char fuses[3]) const;

private:
    std::array<QLabel *, 3> captions{};
    std::array<QCheckBox *, 24> boxes{};
};
