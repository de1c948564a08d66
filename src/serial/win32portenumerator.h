// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "systemport.h"

#include <vector>

// The COM ports Windows knows, with their devices' descriptions: SetupAPI's
// serial interfaces and the Ports class, and the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM for ports that neither lists (virtual ports
// of some drivers, Wine's mapped ports).
class Win32PortEnumerator
{
public:
    // Ordered by the number of the name (COM2 before COM10).
    static std::vector<SystemPort> ports();
};
