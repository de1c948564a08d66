// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memoryimage.h"

#include <QByteArray>
#include <QString>

// What an ELF file of the AVR toolchain carries for a chip, by the physical
// addresses of its loadable segments in the toolchain's address space: flash
// below 0x800000, EEPROM from 0x810000, fuses from 0x820000, the lock byte at
// 0x830000, the signature from 0x840000.
struct ElfImage {
    // Flash and EEPROM: what no segment names is erased memory (0xFF).
    MemoryImage flash;
    MemoryImage eeprom;
    QByteArray fuses;     // low, high, extended: as many as the file holds
    QByteArray lock;      // empty, or the lock byte
    QByteArray signature; // empty, or three bytes as avr-libc stores them: last byte first
};

enum class ElfReadResult {
    Read,
    NotAvr,    // an ELF file, but not 32-bit little-endian for the AVR
    Malformed, // a header, table or segment lies outside the file
    Outside,   // a segment lies outside the memories a chip has
    TooLarge   // flash beyond the capacity
};

// Whether bytes begin with the ELF magic (0x7F 'E' 'L' 'F').
bool isElf(const QByteArray &bytes);

// Reads the loadable segments (PT_LOAD with bytes in the file) of an ELF
// file into image; flash may span addresses 0 to flashCapacity - 1. Every
// offset and size is checked against the file: on failure *problem names
// what is wrong (in the format's own terms, untranslated).
ElfReadResult readElf(const QByteArray &bytes, int flashCapacity, ElfImage *image, QString *problem);
