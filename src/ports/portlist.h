// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "portinfo.h"

#include <QStringList>
#include <QVector>
#include <functional>

// The ports offered to the user, for the configuration dialog's box and
// kiplo-cli's ports command alike: the system's serial ports with their USB
// identities, COM1 … COM20, and the simulator's.
class PortList
{
public:
    using Enumerator = std::function<QVector<PortInfo>()>;

    // Where the system's ports come from: the platform's enumeration unless
    // a test sets its own list (an empty function restores the platform's).
    static void setEnumerator(Enumerator enumerator);
    static QVector<PortInfo> systemPorts();

    // The ports to choose from, in order: the system's ports, COM1 … COM20
    // not listed yet, SIM; those the system does not list by name only.
    static QVector<PortInfo> offeredPorts();
    // Their names.
    static QStringList offered();
    // "SIM:<chip>" for every simulated chip.
    static QStringList simulated();
    // A port as shown to the user: the name, then what the system knows of
    // the device ("/dev/ttyACM0 — Arduino Uno (2341:0043)"); the name alone
    // without more to say.
    static QString label(const PortInfo &port);
    // The system's port opened by name or device path; false when the
    // system does not list it.
    static bool find(const QString &nameOrPath, PortInfo *port);
    // The only USB serial port there is; false when there are none or several.
    static bool soleUsbPort(PortInfo *port);
};
