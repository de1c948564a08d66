#include "fusepanel.h"

#include "deviceinfo.h"
#include "fusebytes.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

FusePanel::FusePanel(QVBoxLayout *layout, QObject *parent) : QObject(parent)
{
    for (int group = 0; group < 3; ++group) {
        captions[size_t(group)] = new QLabel(fuseGroupName(group));
        layout->addWidget(captions[size_t(group)]);
        for (int bit = 7; bit >= 0; --bit) {
            auto *box = new QCheckBox(QStringLiteral("bit%1").arg(bit));
            boxes[size_t(group * 8 + bit)] = box;
            layout->addWidget(box);
        }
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
