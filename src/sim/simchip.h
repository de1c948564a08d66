// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the simulator knows of one real chip: its signature, memory geometry,
// EEPROM instructions and factory fuses, and where the fuses that change the
// chip's behaviour sit. The chips are the compiled-in device catalogue's, so
// every device KIPLO knows can be tried without hardware.
struct SimChip {
    // A fuse bit as group * 8 + bit (group 0 low, 1 high, 2 extended).
    using FuseBit = int;

    std::string name;
    std::array<uint8_t, 3> signature{};
    int flashSize = 0;      // bytes
    int flashPageSize = 0;  // bytes
    int eepromSize = 0;     // bytes
    int eepromPageSize = 0; // bytes
    // No EEPROM page instructions: only Write EEPROM Memory (C0) writes it.
    bool eepromByteMode = false;
    std::array<bool, 3> hasFuseGroup{{true, true, true}};
    std::array<uint8_t, 3> defaultFuses{{0xFF, 0xFF, 0xFF}}; // low, high, extended
    std::array<uint8_t, 3> unusedFuseBits{};                 // bits without a fuse; they read as 1
    FuseBit rstdisbl = -1; // programmed (0): the reset pin is a port pin, serial programming is out
    FuseBit eesave = -1;   // programmed: Chip Erase keeps the EEPROM
    FuseBit spien = -1;    // not writable over serial programming
    uint8_t defaultLock = 0xFF;
    uint8_t unusedLockBits = 0;
    int calibrationBytes = 1;

    // A chip reached over UPDI (the one-wire interface) instead of the
    // serial programming instructions: its NVM controller's version (0
    // tinyAVR and megaAVR 0, 2 AVR Dx, 3 AVR Ex) and where its memories sit
    // in the data space the UPDI reaches.
    bool updi = false;
    int nvmVersion = 0;
    int flashBase = 0;
    int eepromBase = 0;
    int fuseBase = 0;
    int lockBase = 0;
    int sigrowBase = 0;
    int userRowBase = 0;
    // The configuration bytes from fuseBase on, at their factory values.
    std::vector<uint8_t> defaultConfig;
    // The family the System Information Block names ("tinyAVR", "megaAVR",
    // "AVR").
    std::string family;

    // The chips in the catalogue's order, then one real chip it does not list.
    static const std::vector<SimChip> &all();
    // The chip of that name or short part id ("t85"), ignoring case; nullptr
    // for none.
    static const SimChip *find(const std::string &name);
};
