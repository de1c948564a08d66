// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial programming instructions of each fuse byte: Read Fuse Low
// 50 00, High 58 08, Extended 50 08; Write Fuse Low AC A0, High AC A8,
// Extended AC A4. Index: the byte's group (DeviceInfo::FuseGroup).
struct FuseInstructions {
    unsigned char read[2];
    unsigned char write;
};

inline const FuseInstructions &fuseInstructions(int group)
{
    static const FuseInstructions table[3] = {{{0x50, 0x00}, 0xA0}, {{0x58, 0x08}, 0xA8}, {{0x50, 0x08}, 0xA4}};
    return table[group];
}

// The chip takes no instruction while it programs a fuse or lock byte
// (tWD_FUSE, 4.5 ms on every chip of the catalogue).
constexpr int fuseWriteWaitMs = 5;
