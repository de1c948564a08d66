// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVector>

// A run of addresses of one memory: bytes start to start + length - 1.
struct MemoryStretch {
    int start = 0;
    int length = 0;

    int end() const { return start + length; }
    bool operator==(const MemoryStretch &other) const
    {
        return start == other.start && length == other.length;
    }
};
using MemoryStretches = QVector<MemoryStretch>;

// The pages of a flash image that a write sends after Chip Erase: every page
// that holds anything but 0xFF (the erase has already made the others so),
// the image padded with 0xFF to whole pages, touching pages joined into one
// stretch. Verifying a write reads just these.
MemoryStretches pagesToWrite(const QByteArray &image, int pageSize);

// The number of bytes the stretches cover.
int stretchBytes(const MemoryStretches &stretches);

// The stretches in address order, overlapping and touching ones joined.
MemoryStretches joinedStretches(MemoryStretches stretches);

// The same, of what lies inside a memory of size bytes (addresses 0 .. size - 1).
MemoryStretches clippedStretches(const MemoryStretches &stretches, int size);

// The whole pages that any of the stretches touches, joined: what a method
// without Chip Erase (a boot loader) must write for an image that names them.
MemoryStretches pagesTouched(const MemoryStretches &stretches, int pageSize);

// The whole of a memory image of length bytes: what a raw binary file names.
inline MemoryStretches wholeImage(int length)
{
    return length > 0 ? MemoryStretches{{0, length}} : MemoryStretches();
}
