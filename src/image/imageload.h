#pragma once

#include "memorystretch.h"

#include <QByteArray>
#include <QString>

// What loading a firmware image file gave; the window and the command-line
// tool turn the status into their own messages.
struct ImageLoad {
    enum Status {
        // data holds the image: the HEX image (empty when its records hold no
        // data), or the whole file as raw binary when it holds no HEX record
        // and its name does not say Intel HEX
        Loaded,
        Missing,    // no file exists at the path
        Unreadable, // the file exists but cannot be opened for reading
        TooLarge,   // Intel HEX whose data do not fit the image capacity
        Corrupt     // Intel HEX with a bad record at line errorLine
    };

    Status status = Missing;
    // The image: byte 0 at address 0; bytes between the file's records hold
    // 0xFF, the erased state.
    QByteArray data;
    // The addresses the file gave bytes for: the HEX records' (in address
    // order, joined), or the whole of a raw binary file.
    MemoryStretches named;
    int errorLine = 0; // 1-based, for Corrupt

    bool ok() const { return status == Loaded; }
};

// Bytes an Intel HEX image may span (addresses 0 to imageCapacity - 1): the
// largest flash of the chips KIPLO programs. Whether an image fits the chip
// at hand is the caller's to check.
constexpr int imageCapacity = 262144;

// Loads path as Intel HEX when it holds HEX records, else byte for byte as a
// raw binary image of any length. A name ending in ".hex", ".ihx" or ".ihex"
// (any case) is Intel HEX only: its first line that is neither empty nor a
// valid record makes it Corrupt. Prints nothing.
ImageLoad loadImageFile(const QString &path);
