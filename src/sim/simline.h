#pragma once

class SerialLine;

// Opens a line to the simulated bridge and target. name is "SIM" (the default
// chip) or "SIM:" followed by a chip name such as ATmega88. Returns nullptr
// for a name that is not a simulator name or names an unknown chip.
SerialLine *openSimulatorLine(const char *name);

// True when name addresses the simulator ("SIM" or "SIM:...").
bool isSimulatorName(const char *name);
