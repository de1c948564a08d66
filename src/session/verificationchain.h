#pragma once

#include "imagecomparison.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ComThread;

// The reads that verify memories against images held in memory: flash
// first, then EEPROM when there is an image for it. Each reads only what it
// compares: the EEPROM image's length, the flash image's length, or right
// after a write only the flash pages the write sent (Chip Erase left the
// others 0xFF, as the image holds them there). The window and kiplo-cli both
// verify through it, so both read the same and say the same.
class VerificationChain
{
public:
    // One memory verified.
    struct Outcome {
        bool flash = true;
        QString path;
        int bytes = 0; // the image's length
        ImageComparison comparison;
        QString line; // the success line, or the failure line with the first difference
    };

    // Starts over. eeprom empty: flash only. written: the images have just
    // been written, as pages of flashPageSize bytes.
    void begin(const QByteArray &flash, const QString &flashPath, const QByteArray &eeprom,
               const QString &eepromPath, bool written, int flashPageSize);
    void clear() { pending.clear(); }
    bool isEmpty() const { return pending.isEmpty(); }
    bool nextIsFlash() const { return !pending.isEmpty() && pending.first().flash; }
    // Whether the images were written just before.
    bool wasWritten() const { return written; }

    // Starts the next memory's read. When it does not start (the thread's
    // lastErrorText() says why) the chain is emptied.
    bool startNext(ComThread *thread);
    // The read started last has delivered read: compares it with its image.
    // A difference empties the chain.
    Outcome finish(const QByteArray &read);

private:
    struct Memory {
        bool flash;
        QByteArray image;
        QString path;
    };

    QList<Memory> pending;
    bool written = false;
    int pageSize = 0;
};
