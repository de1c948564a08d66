// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// One serial port the system lists, with what it tells of the device behind
// it; texts in UTF-8, empty where the system has nothing.
struct SystemPort {
    std::string name;         // the name that opens it ("COM3")
    std::string description;  // the device's own words ("USB-SERIAL CH340")
    std::string manufacturer; // the driver's maker ("wch.cn")
    bool hasUsbId = false;    // vendorId and productId below are known
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;
};
