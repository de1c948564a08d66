// SPDX-License-Identifier: GPL-3.0-or-later
#include "deviceinfo.h"

int DeviceInfo::fuseBitIndex(const QString &bitName) const
{
    for (int group : fuseGroups) {
        for (int bit = 0; bit < 8; ++bit) {
            if (fuseBitName[size_t(group * 8 + bit)] == bitName)
                return group * 8 + bit;
        }
    }
    return -1;
}

int DeviceInfo::lockBitIndex(const QString &bitName) const
{
    for (int bit = 0; bit < 8; ++bit) {
        if (lockBitName[size_t(bit)] == bitName)
            return bit;
    }
    return -1;
}

unsigned char DeviceInfo::lockBitMask() const
{
    unsigned char mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!lockBitName[size_t(bit)].isEmpty())
            mask |= static_cast<unsigned char>(1u << bit);
    }
    return mask;
}

int DeviceInfo::fuseByteCount() const
{
    return programmingInterface == Interface::Updi ? configBytes.size() : int(FuseGroupCount);
}

int DeviceInfo::configByteIndex(const QString &byteName) const
{
    for (int i = 0; i < configBytes.size(); ++i) {
        if (configBytes.at(i).name.compare(byteName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool DeviceInfo::operator==(const DeviceInfo &other) const
{
    return name == other.name && signature == other.signature && flashPageSize == other.flashPageSize &&
           flashPageCount == other.flashPageCount && eepromPageSize == other.eepromPageSize &&
           eepromPageCount == other.eepromPageCount && fuseBitText == other.fuseBitText &&
           aliases == other.aliases && fuseGroups == other.fuseGroups && fuseBitName == other.fuseBitName &&
           fuseDefault == other.fuseDefault && eepromByteMode == other.eepromByteMode &&
           flashWaitMs == other.flashWaitMs && eepromWaitMs == other.eepromWaitMs &&
           eraseWaitMs == other.eraseWaitMs && hasLockBits == other.hasLockBits &&
           lockBitName == other.lockBitName && lockBitText == other.lockBitText &&
           lockDefault == other.lockDefault && calibrationBytes == other.calibrationBytes &&
           programmingInterface == other.programmingInterface && nvmVersion == other.nvmVersion &&
           flashBase == other.flashBase && eepromBase == other.eepromBase && fuseBase == other.fuseBase &&
           lockBase == other.lockBase && sigrowBase == other.sigrowBase && userRowBase == other.userRowBase &&
           sectionBlockSize == other.sectionBlockSize && configBytes == other.configBytes;
}
