#pragma once

#include "simulator.h"

#include <string>

class SerialLine;

// Opens a line to the simulated bridge and target of a chip such as
// "ATmega88", or to an Arduino board with that chip. nullptr for a chip the
// simulator does not know, or while its line is open already (a port is not
// shared).
SerialLine *openSimulatorLine(const std::string &chip, Simulator::Board board = Simulator::Board::Bridge);
