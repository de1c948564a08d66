// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stk500method.h"

// An Arduino running the ISP sketch, the chip on its SPI pins. The chip's own
// serial programming instructions travel in Universal, so Chip Erase, the
// fuses and single EEPROM bytes go as in the SPI method; Set Device tells the
// sketch the chip's pages before a write. Its line is the programmer's, so the
// running target has no console here.
class Stk500IspMethod : public Stk500Method
{
public:
    using Stk500Method::Stk500Method;

    // A boot loader answers here too, and then every fuse and lock byte
    // reads 00: it is told by its software version before programming mode,
    // and by its signature (read with its own command) against an ISP
    // instruction that no chip answers with 00.
    bool programEnable() override;
    bool readSignature(QString *signature) override;
    bool beginWrite(const DeviceInfo &device) override;
    // The sketch writes EEPROM pages a byte at a time with 45 ms after each;
    // Write EEPROM Memory with the chip's own wait is several times faster.
    bool writesEepromBytes(const DeviceInfo &) const override { return true; }

protected:
    SerialPort::OpenOptions openOptions() const override;
    const char *silenceKey() const override;
    int programAllowanceMs(bool flash, int size) const override;
    int readAllowanceMs(int size) const override;
};
