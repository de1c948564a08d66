#include "simchip.h"

const std::vector<SimChip> &SimChip::all()
{
    // Factory values from the data sheets; the ATmega2560, with more flash than
    // the catalogue takes, is a real chip whose signature it does not list.
    static const std::vector<SimChip> chips = {
        {"ATtiny2313", {0x1E, 0x91, 0x0A}, 2048, 32, 128, 4, {0x64, 0xDF, 0xFF}, 0xFE, 0, 6, 5},
        {"ATmega88", {0x1E, 0x93, 0x0A}, 8192, 64, 512, 4, {0x62, 0xDF, 0xF9}, 0xF8, 7, 3, 5},
        {"ATmega88PA", {0x1E, 0x93, 0x0F}, 8192, 64, 512, 4, {0x62, 0xDF, 0xF9}, 0xF8, 7, 3, 5},
        {"ATmega328P", {0x1E, 0x95, 0x0F}, 32768, 128, 1024, 4, {0x62, 0xD9, 0xFF}, 0xF8, 7, 3, 5},
        {"ATmega168", {0x1E, 0x94, 0x06}, 16384, 128, 512, 4, {0x62, 0xDF, 0xF9}, 0xF8, 7, 3, 5},
        {"ATmega2560", {0x1E, 0x98, 0x01}, 262144, 256, 4096, 8, {0x62, 0x99, 0xFF}, 0xF8, -1, 3, 5},
    };
    return chips;
}

const SimChip *SimChip::find(const std::string &name)
{
    for (const SimChip &chip : all()) {
        if (chip.name == name)
            return &chip;
    }
    return nullptr;
}
