// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// One device of the catalogue. A blank record (every field at its blank
// value) stands for the absence of a device.
struct DeviceInfo {
    // The fuse bytes a chip may have, by group: the index of their bits
    // (group * 8 + bit) wherever fuse bits are stored.
    enum FuseGroup { Low = 0, High = 1, Extended = 2, FuseGroupCount = 3 };

    QString name;
    QString signature;     // six hexadecimal digits, as in the catalogue
    int flashPageSize = 0; // bytes
    int flashPageCount = 0;
    int eepromPageSize = 0; // bytes
    int eepromPageCount = 0;
    std::array<QString, 32> fuseBitText; // index group * 8 + bit

    // Other names the same silicon is sold under (same signature).
    QStringList aliases;
    // The fuse bytes the chip has, in order; all three unless the catalogue
    // says otherwise.
    QVector<int> fuseGroups{Low, High, Extended};
    // The bits' names, index group * 8 + bit; empty where the catalogue gives none.
    std::array<QString, 24> fuseBitName;
    // Factory values of the fuse bytes by group; -1 where unknown.
    std::array<int, FuseGroupCount> fuseDefault{{-1, -1, -1}};
    // EEPROM written a byte at a time (no page instructions over ISP).
    bool eepromByteMode = false;
    // Waits after writing a flash page, an EEPROM page (or byte) and after
    // Chip Erase, in milliseconds.
    int flashWaitMs = 5;
    int eepromWaitMs = 5;
    int eraseWaitMs = 9;
    // The lock byte: whether the catalogue describes it, its bits' names and
    // texts (index = bit) and factory value (-1: unknown).
    bool hasLockBits = false;
    std::array<QString, 8> lockBitName;
    std::array<QString, 8> lockBitText;
    int lockDefault = -1;
    // Oscillator calibration bytes the chip holds.
    int calibrationBytes = 1;

    // How the chip is programmed: the 4-byte serial instructions (ISP) or
    // the one-wire UPDI of the chips from 2016 on.
    enum class Interface { Isp, Updi };
    Interface programmingInterface = Interface::Isp;
    // UPDI chips: where the memories sit in the UPDI data space, and the
    // NVM controller's version as the chip's SIB reports it ("P:0", "P:2", "P:3"...).
    int nvmVersion = 0;
    int flashBase = 0;   // 0x8000 tinyAVR, 0x4000 megaAVR 0, 0x800000 AVR Dx/Ex
    int eepromBase = 0;  // 0x1400 on most
    int fuseBase = 0;    // FUSE (configuration bytes): 0x1280 tinyAVR/megaAVR 0, 0x1050 Dx/Ex
    int lockBase = 0;    // LOCKBIT / LOCK: 0x128A tinyAVR/megaAVR 0, 0x1040 Dx/Ex
    int sigrowBase = 0;  // SIGROW: 0x1100 (signature, then serial number)
    int userRowBase = 0; // USERROW
    // The unit of BOOTEND/APPEND (BOOTSIZE/CODESIZE), in bytes: 256 or 512.
    int sectionBlockSize = 0;
    // UPDI chips: the configuration bytes at fuseBase + offset, in address
    // order; text is the byte's description in the catalogue.
    struct ConfigByte {
        QString name;
        int offset = 0;
        int defaultValue = -1;
        QString text;

        bool operator==(const ConfigByte &other) const
        {
            return name == other.name && offset == other.offset && defaultValue == other.defaultValue &&
                   text == other.text;
        }
    };
    QVector<ConfigByte> configBytes;
    // How many fuse bytes the chip's fuse operations carry: one per
    // configuration byte (UPDI), or the three ISP groups.
    int fuseByteCount() const;
    // The index in configBytes of the configuration byte of that name (any
    // case), -1 when none.
    int configByteIndex(const QString &byteName) const;

    int flashSize() const { return flashPageSize * flashPageCount; }
    int eepromSize() const { return eepromPageSize * eepromPageCount; }
    bool hasFuseGroup(int group) const { return fuseGroups.contains(group); }
    // The group * 8 + bit index of the fuse bit of that name, -1 when none.
    int fuseBitIndex(const QString &bitName) const;
    // The lock bit of that name, -1 when none.
    int lockBitIndex(const QString &bitName) const;
    // The bits of the lock byte that have a name (the chip's lock bits).
    unsigned char lockBitMask() const;

    bool operator==(const DeviceInfo &other) const;
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }
};
