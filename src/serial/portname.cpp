// SPDX-License-Identifier: GPL-3.0-or-later
#include "portname.h"

#include "simulator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
const char simulatorPrefix[] = "SIM:";

// Whether text begins with word (all of text when whole), ignoring ASCII case.
bool startsWithWord(const char *text, const char *word, bool whole)
{
    for (; *word; ++text, ++word) {
        if (std::toupper(static_cast<unsigned char>(*text)) !=
            std::toupper(static_cast<unsigned char>(*word)))
            return false;
    }
    return !whole || *text == 0;
}

} // namespace

bool PortName::simulatorChip(const char *name, std::string *chip)
{
    if (!name)
        return false;
    // Any case, as the chip names after it.
    if (startsWithWord(name, "SIM", true)) {
        *chip = Simulator::defaultChip();
        return true;
    }
    if (!startsWithWord(name, simulatorPrefix, false))
        return false;
    *chip = name + sizeof simulatorPrefix - 1;
    return true;
}

std::string PortName::simulatorBoard(const char *name)
{
    std::string chip;
    if (!simulatorChip(name, &chip) || startsWithWord(name, "SIM", true))
        return "SIM";
    const Simulator *sim = Simulator::get(chip);
    return simulatorPrefix + (sim ? sim->chipName() : chip);
}

std::string PortName::withSimulatedChip(const std::string &name, const std::string &chip)
{
    const Simulator *sim = chip.empty() ? nullptr : Simulator::get(chip);
    // The plain name already simulates the default chip.
    if (!sim || sim->chipName() == Simulator::defaultChip() || !startsWithWord(name.c_str(), "SIM", true))
        return name;
    return simulatorPrefix + sim->chipName();
}

std::vector<std::string> PortName::simulatedChips()
{
    return Simulator::chipNames();
}

bool PortName::devicePath(const char *name, char *out, std::size_t size)
{
    int needed;
#ifdef _WIN32
    needed = std::snprintf(out, size, "\\\\.\\%s", name);
#else
    unsigned comNumber = 0;
    char rest = 0;
    if (name[0] == '/')
        needed = std::snprintf(out, size, "%s", name);
    else if (std::sscanf(name, "COM%u%c", &comNumber, &rest) == 1 && comNumber >= 1)
        needed = std::snprintf(out, size, "/dev/ttyS%u", comNumber - 1);
    else
        needed = std::snprintf(out, size, "/dev/%s", name);
#endif
    return needed >= 0 && std::size_t(needed) < size;
}

std::vector<std::string> PortName::offered(const std::vector<std::string> &systemPorts)
{
    std::vector<std::string> names;
    const auto add = [&names](const std::string &name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const std::string &port : systemPorts)
        add(port);
    for (int i = 1; i <= 20; ++i)
        add("COM" + std::to_string(i));
    names.push_back("SIM");
    return names;
}
