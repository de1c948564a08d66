// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorystretch.h"

#include <QByteArray>

// A memory image as a file gives it: the bytes, byte 0 at address 0, and
// which addresses the file named. A write without Chip Erase sends exactly
// the named pages; a verification compares the named bytes.
struct MemoryImage {
    QByteArray bytes;
    MemoryStretches named;

    // Every byte named, as a raw binary file or a memory read names them.
    static MemoryImage whole(const QByteArray &bytes) { return {bytes, wholeImage(bytes.size())}; }
    bool isEmpty() const { return bytes.isEmpty(); }
    int size() const { return bytes.size(); }
};
