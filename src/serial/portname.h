// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The one place that knows port names: how the name the user gives opens a
// line ("COM3", a device path or the system's own name, "SIM" and
// "SIM:<chip>" for the built-in simulator), and which names are offered for
// choice.
class PortName
{
public:
    // True when name opens the simulator (in any case); chip is then the
    // simulated chip ("SIM" alone: the default chip).
    static bool simulatorChip(const char *name, std::string *chip);
    // Which simulated board a simulator name opens: "SIM", or "SIM:" and the
    // chip as the simulator names it ("sim:t85" and "SIM:ATtiny85" are one
    // board). Every board is its own port.
    static std::string simulatorBoard(const char *name);
    // name, but the plain "SIM" as "SIM:<chip>" where a chip other than the
    // default one is chosen: the window simulates the chip its device
    // selector shows.
    static std::string withSimulatedChip(const std::string &name, const std::string &chip);
    // The chips that "SIM:<chip>" opens, in the simulator's order.
    static std::vector<std::string> simulatedChips();
    // Writes the device path that opens name into out (size bytes with the
    // terminating zero); false when it does not fit. On Windows the device
    // namespace prefix and the name; elsewhere COMn is the n-th serial port
    // (/dev/ttyS<n-1>), a name beginning with "/" a path, any other a name
    // under /dev.
    static bool devicePath(const char *name, char *out, std::size_t size);
    // The names to choose from, in order: the system's ports (by the names
    // that open them), COM1 … COM20 not listed yet, SIM. The simulated chips
    // are chosen apart (simulatedChips).
    static std::vector<std::string> offered(const std::vector<std::string> &systemPorts);
};
