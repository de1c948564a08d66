#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the simulator knows of one real chip: its signature, memory geometry
// and factory fuses, and where the fuses that change the chip's behaviour sit.
struct SimChip {
    std::string name;
    std::array<uint8_t, 3> signature;
    int flashSize;                       // bytes
    int flashPageSize;                   // bytes
    int eepromSize;                      // bytes
    int eepromPageSize;                  // bytes
    std::array<uint8_t, 3> defaultFuses; // low, high, extended
    uint8_t extendedUnused;              // extended-fuse bits without a fuse; they read as 1
    int rstdisblBit;                     // in the high fuse, -1 for none; 0 = programmed = reset pin disabled
    int eesaveBit;                       // in the high fuse; 0 = EEPROM kept by Chip Erase
    int spienBit;                        // in the high fuse; not writable over serial programming

    // The chips in a fixed order.
    static const std::vector<SimChip> &all();
    // The chip of that exact name, or nullptr.
    static const SimChip *find(const std::string &name);
};
