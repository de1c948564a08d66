#pragma once

#include <QString>
#include <array>

// One device of the catalogue. A blank record (every field at its blank
// value) stands for the absence of a device.
struct DeviceInfo {
    QString name;
    QString signature;     // six hexadecimal digits, as in the catalogue
    int flashPageSize = 0; // bytes
    int flashPageCount = 0;
    int eepromPageSize = 0; // bytes
    int eepromPageCount = 0;
    std::array<QString, 32> fuseBitText; // index group * 8 + bit

    int flashSize() const { return flashPageSize * flashPageCount; }
    int eepromSize() const { return eepromPageSize * eepromPageCount; }

    bool operator==(const DeviceInfo &other) const
    {
        return name == other.name && signature == other.signature && flashPageSize == other.flashPageSize &&
               flashPageCount == other.flashPageCount && eepromPageSize == other.eepromPageSize &&
               eepromPageCount == other.eepromPageCount && fuseBitText == other.fuseBitText;
    }
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }
};
