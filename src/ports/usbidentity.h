// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The USB devices an Arduino owner plugs in, by vendor and product id: the
// boards themselves and the USB-serial chips on clones and adapters. Behind
// either sits an Arduino far more often than the bridge.
class UsbIdentity
{
public:
    // The board or chip for vid:pid ("Arduino Uno", "CH340"); empty when
    // unknown.
    static QString knownName(quint16 vid, quint16 pid);
    // True for an Arduino board (any product of the Arduino vendors) or a
    // known USB-serial chip: a bridge that does not answer there is likely
    // an Arduino that speaks STK500.
    static bool likelyArduino(quint16 vid, quint16 pid);
    // "2341:0043", "1A86:7523": four hex digits each.
    static QString ids(quint16 vid, quint16 pid);
};
