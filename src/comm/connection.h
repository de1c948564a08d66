// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a method is asked to reach the chip through: everything the user chose
// for the link, in one value from the settings or the command line down to
// the method, which opens its link from it.
struct Connection {
    QString port;         // the port's name as the user gave it ("COM3", "SIM:ATtiny85")
    int baudRate = 0;     // bits per second on the line
    int mode = 0;         // the method (setting "synchmode")
    int variant = 0;      // the method's variant, where it has them
    int spiDelayUs = 100; // microseconds after each clock edge, where the PC clocks the chip
};
