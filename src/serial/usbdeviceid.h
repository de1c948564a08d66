// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

struct SystemPort;

// Reads the USB identity out of the texts by which Windows names a device:
// a hardware ID ("USB\VID_2341&PID_0043&REV_0001", FTDI's
// "FTDIBUS\COMPORT&VID_0403&PID_6001") and an instance ID
// ("USB\VID_2341&PID_0043\8573432...", "FTDIBUS\VID_0403+PID_6001+A9A5BQ4EA\0000").
// Plain text work, so it is tested on every platform.
class UsbDeviceId
{
public:
    // Sets vendorId, productId and hasUsbId of port from hardwareId; false
    // (port unchanged) when the text holds no VID_xxxx and PID_xxxx.
    static bool readHardwareId(const std::string &hardwareId, SystemPort *port);
    // The device's serial number within instanceId; empty when Windows made
    // the last part up itself (it then holds '&') or there is none.
    static std::string serialNumber(const std::string &instanceId);
};
