// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmingmethod.h"

#include "deviceinfo.h"

ProgrammingMethod::ProgrammingMethod(const MethodInfo &row, QMutex &mutex) : mutex(mutex), row(row) {}

ProgrammingMethod::~ProgrammingMethod() = default;

bool ProgrammingMethod::fail(const char *key)
{
    errorString = QCoreApplication::translate("ComThread", key);
    return false;
}

bool ProgrammingMethod::refuse(Capability what)
{
    errorString = MethodTable::refusal(&row, what);
    return false;
}

// What the table's row says the method cannot do, ComThread never asks: these
// answer a method that is asked all the same.

bool ProgrammingMethod::bridgeVersion(int *)
{
    return refuse(Capability::BridgeVersion);
}

bool ProgrammingMethod::readFuses(const DeviceInfo &, unsigned char *)
{
    return refuse(Capability::Fuses);
}

bool ProgrammingMethod::writeFuses(const DeviceInfo &, const unsigned char *)
{
    return refuse(Capability::Fuses);
}

bool ProgrammingMethod::readLockBits(unsigned char *)
{
    return refuse(Capability::Fuses);
}

bool ProgrammingMethod::writeLockBits(unsigned char)
{
    return refuse(Capability::Fuses);
}

bool ProgrammingMethod::readCalibration(int, unsigned char *)
{
    return refuse(Capability::Fuses);
}

bool ProgrammingMethod::resetTarget(bool)
{
    return refuse(Capability::TargetControl);
}

bool ProgrammingMethod::setPinDirections(const int *)
{
    return refuse(Capability::Pins);
}

bool ProgrammingMethod::setPinLevels(const int *)
{
    return refuse(Capability::Pins);
}

bool ProgrammingMethod::startTarget()
{
    return refuse(Capability::Monitor);
}

bool ProgrammingMethod::chipErase()
{
    return refuse(Capability::ChipErase);
}

bool ProgrammingMethod::writeEepromByte(int, unsigned char)
{
    return refuse(Capability::Eeprom);
}

bool ProgrammingMethod::canTransferPage(bool flash, int pageSize) const
{
    // Flash pages are written a word at a time.
    return pageSize >= 1 && (!flash || pageSize % 2 == 0);
}

bool ProgrammingMethod::writesEepromBytes(const DeviceInfo &device) const
{
    return device.eepromByteMode;
}
