// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialmethod.h"

// The instructions clocked straight into the target over the port's modem
// lines: RTS carries the data out, DTR the clock, DCD the data in; the
// wiring holds the target's reset. One exchange per instruction, so pages
// are loaded byte by byte and memories read byte by byte.
class SpiMethod : public SerialMethod
{
public:
    using SerialMethod::SerialMethod;

    bool writePage(bool flash, int offset, const char *bytes, int size) override;
    int readMemory(const ReadRequest &request, QByteArray *memory) override;

protected:
    Exchange exchangeLocked(SerialPort &port, unsigned char *reply, const unsigned char frame[4]) override;
};
