// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32portenumerator.h"

#include "usbdeviceid.h"

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

// Written out rather than taken from devguid.h and ntddser.h, which define
// them only where INITGUID is set before the first include.
const GUID comPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
const GUID portsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::string utf8(const wchar_t *text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.pop_back();
    return result;
}

// A text property of the device; a multi-string (the hardware IDs) gives its
// first entry.
std::string property(HDEVINFO set, SP_DEVINFO_DATA *device, DWORD which)
{
    wchar_t buffer[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, which, nullptr, reinterpret_cast<BYTE *>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr))
        return std::string();
    return utf8(buffer);
}

// The value "PortName" in the device's hardware key: the COM name.
std::string portName(HDEVINFO set, SP_DEVINFO_DATA *device)
{
    HKEY key = SetupDiOpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return std::string();
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? utf8(buffer) : std::string();
}

bool isComName(const std::string &name)
{
    return name.size() > 3 && name.compare(0, 3, "COM") == 0;
}

bool listed(const std::vector<SystemPort> &ports, const std::string &name)
{
    return std::any_of(ports.begin(), ports.end(), [&](const SystemPort &p) { return p.name == name; });
}

// The friendly name ends in the port's own name, which is shown beside it.
std::string withoutPortSuffix(std::string text, const std::string &name)
{
    const std::string suffix = " (" + name + ")";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    return text;
}

void addDevices(const GUID &guid, DWORD flags, std::vector<SystemPort> *ports)
{
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        SystemPort port;
        port.name = portName(set, &device);
        // The Ports class holds the printer ports (LPTn) too.
        if (!isComName(port.name) || listed(*ports, port.name))
            continue;
        port.description = withoutPortSuffix(property(set, &device, SPDRP_FRIENDLYNAME), port.name);
        if (port.description.empty())
            port.description = property(set, &device, SPDRP_DEVICEDESC);
        port.manufacturer = property(set, &device, SPDRP_MFG);
        UsbDeviceId::readHardwareId(property(set, &device, SPDRP_HARDWAREID), &port);
        wchar_t instance[512] = {};
        if (port.hasUsbId && SetupDiGetDeviceInstanceIdW(set, &device, instance, 511, nullptr))
            port.serialNumber = UsbDeviceId::serialNumber(utf8(instance));
        ports->push_back(port);
    }
    SetupDiDestroyDeviceInfoList(set);
}

void addSerialCommEntries(std::vector<SystemPort> *ports)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE *>(data), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        SystemPort port;
        port.name = utf8(data);
        if (isComName(port.name) && !listed(*ports, port.name))
            ports->push_back(port);
    }
    RegCloseKey(key);
}

} // namespace

std::vector<SystemPort> Win32PortEnumerator::ports()
{
    std::vector<SystemPort> ports;
    addDevices(comPortInterface, DIGCF_DEVICEINTERFACE, &ports);
    addDevices(portsClass, 0, &ports);
    addSerialCommEntries(&ports);
    std::sort(ports.begin(), ports.end(), [](const SystemPort &a, const SystemPort &b) {
        return std::atoi(a.name.c_str() + 3) < std::atoi(b.name.c_str() + 3);
    });
    return ports;
}
