// SPDX-License-Identifier: GPL-3.0-or-later
#include "usbdeviceid.h"

#include "systemport.h"

#include <cctype>

namespace {

// The four hex digits after key ("VID_") in text, case-insensitively.
bool hexAfter(const std::string &text, const char *key, std::uint16_t *value)
{
    std::string upper(text);
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string::size_type at = upper.find(key);
    if (at == std::string::npos)
        return false;
    const std::string::size_type start = at + std::char_traits<char>::length(key);
    if (upper.size() < start + 4)
        return false;
    unsigned int result = 0;
    for (std::string::size_type i = start; i < start + 4; ++i) {
        const char c = upper[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        result = result * 16 + unsigned(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    *value = std::uint16_t(result);
    return true;
}

} // namespace

bool UsbDeviceId::readHardwareId(const std::string &hardwareId, SystemPort *port)
{
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (!hexAfter(hardwareId, "VID_", &vendor) || !hexAfter(hardwareId, "PID_", &product))
        return false;
    port->vendorId = vendor;
    port->productId = product;
    port->hasUsbId = true;
    return true;
}

std::string UsbDeviceId::serialNumber(const std::string &instanceId)
{
    // FTDI's bus driver puts the serial number between the IDs and the port,
    // followed by the interface's letter: VID_0403+PID_6001+A9A5BQ4EA\0000.
    const std::string::size_type plus = instanceId.find("+PID_");
    if (plus != std::string::npos) {
        const std::string::size_type start = instanceId.find('+', plus + 1);
        if (start == std::string::npos)
            return std::string();
        const std::string::size_type end = instanceId.find('\\', start);
        std::string serial = instanceId.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        if (serial.size() < 2)
            return std::string();
        serial.pop_back();
        return serial;
    }
    const std::string::size_type first = instanceId.find('\\');
    const std::string::size_type last = instanceId.rfind('\\');
    if (first == std::string::npos || last == first)
        return std::string();
    const std::string serial = instanceId.substr(last + 1);
    return serial.find('&') == std::string::npos ? serial : std::string();
}
