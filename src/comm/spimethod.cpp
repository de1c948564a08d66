// SPDX-License-Identifier: GPL-3.0-or-later
#include "spimethod.h"

#include "kiplo.h"

SerialMethod::Exchange SpiMethod::exchangeLocked(SerialPort &port, unsigned char *reply,
                                                 const unsigned char frame[4])
{
    return port.spiTransfer(reply, frame[0], frame[1], frame[2], frame[3]) ? Exchange::Done
                                                                           : Exchange::SendFailed;
}

bool SpiMethod::writePage(bool flash, int offset, const char *bytes, int size)
{
    // Results of the loads are not examined; only a failing line ends the job.
    auto send = [this](unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
        if (exchange(nullptr, b0, b1, b2, b3) != Exchange::SendFailed)
            return true;
        errorString = portErrorText();
        return false;
    };
    const auto *page = reinterpret_cast<const unsigned char *>(bytes);
    for (int k = 0; k < size; ++k) {
        // Flash pages are loaded a word at a time, low byte (40) then high
        // byte (48); EEPROM pages a byte at a time (C1).
        const bool loaded = flash ? send(k % 2 ? 0x48 : 0x40, 0x00, low(k / 2), page[k])
                                  : send(0xC1, high(k), low(k), page[k]);
        if (!loaded)
            return false;
    }
    const int address = flash ? offset / 2 : offset; // flash counts words
    if (flash && !loadExtendedAddress(address))
        return false;
    return send(flash ? 0x4C : 0xC2, high(address), low(address), 0x00);
}

int SpiMethod::readMemory(const ReadRequest &request, QByteArray *memory)
{
    const int total = stretchBytes(request.stretches);
    unsigned char reply[4] = {};
    request.progress(0, total);
    int done = 0;
    for (const MemoryStretch &s : request.stretches) {
        for (int i = s.start; i < s.end(); ++i) {
            const int word = i / 2;
            if (request.flash && !loadExtendedAddress(word))
                return -1;
            const Exchange outcome = request.flash
                                         ? exchange(reply, (i % 2) ? 0x28 : 0x20, high(word), low(word), 0x00)
                                         : exchange(reply, 0xA0, high(i), low(i), 0x00);
            // A byte that was not read is no reading: the job fails rather
            // than keep the byte before it.
            if (outcome != Exchange::Done) {
                failExchange(outcome);
                return -1;
            }
            (*memory)[i] = char(reply[3]);
            if (i % request.pageSize == 0 && !request.progress(done, total))
                return -1;
            ++done;
        }
    }
    request.progress(total, total);
    // This read's result counts the bytes it read.
    return total;
}
