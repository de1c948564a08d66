#pragma once

#include <QStringList>

// The port names offered to the user, for the configuration dialog's box
// and kiplo-cli's ports command alike: COM1 … COM20, the serial ports the
// system lists, and the simulator's.
class PortList
{
public:
    static QStringList offered();
};
