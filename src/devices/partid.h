// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The short part ids other AVR tools use on their command lines ("m328p",
// "t85", "usb1286"), derived from a chip's catalogue name; --device and
// "SIM:<chip>" accept them beside the full names.
class PartId
{
public:
    // The short id of a catalogue name in lower case; empty for a name that
    // follows none of the known patterns.
    static QString of(const QString &chipName);
    // True when name is chipName or its short id, ignoring case.
    static bool names(const QString &name, const QString &chipName);
};
