#include "win32portnames.h"

#include <windows.h>

#include <algorithm>

std::vector<std::string> Win32PortNames::listed()
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return names;
    // Each value maps a driver's device (\Device\Serial0) to the port's name.
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = sizeof valueName / sizeof valueName[0];
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof data[0];
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                     reinterpret_cast<BYTE *>(data), &dataBytes);
        if (r == ERROR_MORE_DATA)
            continue;
        if (r != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        data[dataBytes / sizeof data[0]] = L'\0';
        char name[256];
        if (WideCharToMultiByte(CP_ACP, 0, data, -1, name, sizeof name, nullptr, nullptr) > 1)
            names.emplace_back(name);
    }
    RegCloseKey(key);
    // COM2 before COM10, as the dialog lists them.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}
