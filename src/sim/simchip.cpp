#include "simchip.h"

#include "devicecatalogue.h"
#include "partid.h"
#include "resources.h"

namespace {

SimChip fromDevice(const DeviceInfo &device)
{
    SimChip chip;
    chip.name = device.name.toStdString();
    for (int i = 0; i < 3; ++i)
        chip.signature[size_t(i)] = uint8_t(device.signature.mid(2 * i, 2).toUInt(nullptr, 16));
    chip.flashSize = device.flashSize();
    chip.flashPageSize = device.flashPageSize;
    chip.eepromSize = device.eepromSize();
    chip.eepromPageSize = device.eepromPageSize;
    chip.eepromByteMode = device.eepromByteMode;
    for (int group = 0; group < 3; ++group) {
        const size_t g = size_t(group);
        chip.hasFuseGroup[g] = device.hasFuseGroup(group);
        if (!chip.hasFuseGroup[g])
            continue;
        uint8_t unused = 0;
        bool named = false;
        for (int bit = 0; bit < 8; ++bit) {
            if (device.fuseBitName[size_t(group * 8 + bit)].isEmpty())
                unused |= uint8_t(1u << bit);
            else
                named = true;
        }
        // A catalogue without bit names says nothing of unused bits.
        chip.unusedFuseBits[g] = named ? unused : 0;
        const int value = device.fuseDefault[g];
        chip.defaultFuses[g] = uint8_t((value >= 0 ? value : 0xFF) | chip.unusedFuseBits[g]);
    }
    chip.rstdisbl = device.fuseBitIndex(QStringLiteral("RSTDISBL"));
    chip.eesave = device.fuseBitIndex(QStringLiteral("EESAVE"));
    chip.spien = device.fuseBitIndex(QStringLiteral("SPIEN"));
    if (device.hasLockBits) {
        chip.defaultLock = uint8_t(device.lockDefault >= 0 ? device.lockDefault : 0xFF);
        chip.unusedLockBits = uint8_t(~device.lockBitMask());
        chip.defaultLock |= chip.unusedLockBits;
    }
    chip.calibrationBytes = device.calibrationBytes;
    return chip;
}

} // namespace

const std::vector<SimChip> &SimChip::all()
{
    static const std::vector<SimChip> chips = [] {
        std::vector<SimChip> list;
        initKiploResources();
        DeviceCatalogue catalogue;
        if (catalogue.load(QStringLiteral(":/device.xml"))) {
            for (const DeviceInfo &device : catalogue.devices())
                list.push_back(fromDevice(device));
        }
        // A real chip whose signature the catalogue does not list (its flash
        // is larger than the catalogue takes); it has no reset-disable fuse.
        SimChip extra;
        extra.name = "ATmega2560";
        extra.signature = {0x1E, 0x98, 0x01};
        extra.flashSize = 262144;
        extra.flashPageSize = 256;
        extra.eepromSize = 4096;
        extra.eepromPageSize = 8;
        extra.defaultFuses = {0x62, 0x99, 0xFF};
        extra.unusedFuseBits = {0x00, 0x00, 0xF8};
        extra.eesave = 8 + 3;
        extra.spien = 8 + 5;
        list.push_back(extra);
        return list;
    }();
    return chips;
}

const SimChip *SimChip::find(const std::string &name)
{
    const QString wanted = QString::fromStdString(name);
    for (const SimChip &chip : all()) {
        if (PartId::names(wanted, QString::fromStdString(chip.name)))
            return &chip;
    }
    return nullptr;
}
