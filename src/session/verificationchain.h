// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagecomparison.h"
#include "memoryimage.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ComThread;

// The reads that verify memories against images held in memory: flash
// first, then EEPROM when there is an image for it. Each reads only what it
// compares, the bytes the image's file named; right after a write with Chip
// Erase only the flash pages the write sent (the erase left the others 0xFF,
// as the image holds them there). The window and kiplo-cli both verify
// through it, so both read the same and say the same.
class VerificationChain
{
public:
    // How the images came to the chip just before.
    enum class Written {
        No,             // not written: a verification on its own
        AfterChipErase, // written after Chip Erase: pages not sent are blank
        NamedPages      // the pages the files named written, the others untouched
    };

    // One memory verified.
    struct Outcome {
        bool flash = true;
        QString path;
        int bytes = 0; // the image's length
        ImageComparison comparison;
        QString line; // the success line, or the failure line with the first difference
        MemoryImage image; // what was compared with
        QByteArray read;   // what the chip gave, 0xFF where nothing was read
    };

    // Starts over. eeprom empty: flash only. Flash is written in pages of
    // flashPageSize bytes.
    void begin(const MemoryImage &flash, const QString &flashPath, const MemoryImage &eeprom,
               const QString &eepromPath, Written written, int flashPageSize);
    // The same for images that name every byte; written: after Chip Erase.
    void begin(const QByteArray &flash, const QString &flashPath, const QByteArray &eeprom,
               const QString &eepromPath, bool written, int flashPageSize);
    void clear() { pending.clear(); }
    bool isEmpty() const { return pending.isEmpty(); }
    bool nextIsFlash() const { return !pending.isEmpty() && pending.first().flash; }
    // Whether the images were written just before.
    bool wasWritten() const { return written != Written::No; }

    // Starts the next memory's read. When it does not start (the thread's
    // lastErrorText() says why) the chain is emptied.
    bool startNext(ComThread *thread);
    // The read started last has delivered read: compares it with its image.
    // A difference empties the chain.
    Outcome finish(const QByteArray &read);

private:
    struct Memory {
        bool flash;
        MemoryImage image;
        QString path;
    };

    QList<Memory> pending;
    Written written = Written::No;
    int pageSize = 0;
};
