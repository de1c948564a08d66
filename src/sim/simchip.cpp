// SPDX-License-Identifier: GPL-3.0-or-later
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
    if (device.programmingInterface == DeviceInfo::Interface::Updi) {
        chip.updi = true;
        chip.nvmVersion = device.nvmVersion;
        chip.flashBase = device.flashBase;
        chip.eepromBase = device.eepromBase;
        chip.fuseBase = device.fuseBase;
        chip.lockBase = device.lockBase;
        chip.sigrowBase = device.sigrowBase;
        chip.userRowBase = device.userRowBase;
        // The bytes between the named ones are reserved and read erased.
        for (const DeviceInfo::ConfigByte &config : device.configBytes) {
            if (int(chip.defaultConfig.size()) <= config.offset)
                chip.defaultConfig.resize(size_t(config.offset + 1), 0xFF);
            chip.defaultConfig[size_t(config.offset)] =
                uint8_t(config.defaultValue >= 0 ? config.defaultValue : 0xFF);
        }
        chip.family = device.name.startsWith(QLatin1String("ATtiny"))   ? "tinyAVR"
                      : device.name.startsWith(QLatin1String("ATmega")) ? "megaAVR"
                                                                        : "AVR";
    }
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
        // A real chip whose signature the catalogue does not list (its one
        // fuse byte answers to instructions of its own); it has no
        // reset-disable fuse.
        SimChip extra;
        extra.name = "ATmega161";
        extra.signature = {0x1E, 0x94, 0x01};
        extra.flashSize = 16384;
        extra.flashPageSize = 128;
        extra.eepromSize = 512;
        extra.eepromPageSize = 4;
        extra.eepromByteMode = true;
        extra.hasFuseGroup = {true, false, false};
        extra.defaultFuses = {0xDA, 0xFF, 0xFF};
        extra.spien = 5;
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
