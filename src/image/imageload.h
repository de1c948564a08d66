// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memoryimage.h"
#include "memorystretch.h"

#include <QByteArray>
#include <QString>

// What loading a firmware image file gave; the window and the command-line
// tool turn the status into their own messages.
struct ImageLoad {
    enum Status {
        // data holds the image: the HEX, S-record or ELF image (empty when
        // the file holds no data), or the whole file as raw binary when it is
        // none of these and not text
        Loaded,
        Missing,      // no file exists at the path
        Unreadable,   // the file exists but cannot be opened for reading
        TooLarge,     // data beyond the image capacity
        Corrupt,      // Intel HEX with a bad record at line errorLine
        NoEndRecord,  // Intel HEX or S-records without the end record; errorLine is the last line read
        SrecCorrupt,  // S-records with a bad record at line errorLine
        ElfForeign,   // an ELF file not for the AVR; problem says how
        ElfMalformed, // an ELF file whose headers or segments lie outside it; problem says where
        ElfOutside,   // an ELF segment outside the memories of a chip; problem names it
        TextFile      // plain text in no firmware format
    };

    Status status = Missing;
    // The image: byte 0 at address 0; bytes between the file's records hold
    // 0xFF, the erased state.
    QByteArray data;
    // The addresses the file gave bytes for: the records' or segments' (in
    // address order, joined), or the whole of a raw binary file.
    MemoryStretches named;
    int errorLine = 0; // 1-based, for Corrupt, SrecCorrupt and NoEndRecord
    // Why: the system's reason for Missing and Unreadable, the ELF problem.
    QString problem;

    // What the content was taken as.
    enum Format { Raw, IntelHex, Srec, Elf };
    Format format = Raw;

    // What only an ELF file carries besides the flash (data).
    MemoryImage eeprom;
    QByteArray fuses;     // low, high, extended: as many as the file holds
    QByteArray lock;      // empty, or the lock byte
    QByteArray signature; // empty, or the chip's signature, first byte first

    bool ok() const { return status == Loaded; }
    // The signature as the chip reports it (six upper-case hex digits);
    // empty when the file carries none.
    QString signatureText() const;
};

// Bytes an image may span (addresses 0 to imageCapacity - 1): the
// largest flash of the chips KIPLO programs. Whether an image fits the chip
// at hand is the caller's to check.
constexpr int imageCapacity = 262144;

// Loads path by its content: an ELF file (by its magic) by its loadable
// segments, Motorola S-records (the first line that is not empty is one),
// Intel HEX when it holds HEX records, else byte for byte as a raw binary
// image of any length, unless its bytes are plainly text. A name ending in
// ".hex", ".ihx" or ".ihex" (any case) is Intel HEX only: its first line
// that is neither empty nor a valid record makes it Corrupt; a name ending
// in ".srec", ".s19", ".s28" or ".s37" is S-records only. Prints nothing.
ImageLoad loadImageFile(const QString &path);
