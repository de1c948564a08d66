// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simulator.h"

#include <string>

class SerialLine;

// Why openSimulatorLine gave no line.
enum class SimOpenError { None, UnknownChip, InUse, Gone };

// Opens a line to the simulated bridge and target of a chip such as
// "ATmega88", or to an Arduino board with that chip. nullptr for a chip the
// simulator does not know, while the adapter is gone, or while the line is
// open under the same port name (a port is not shared). Each port name is a
// board of its own: while the chip's board is open under another name, this
// name opens a spare board of the chip. realRate, when not 0, makes the line
// carry each byte in 10 bit times at that rate, as a USB serial adapter does.
SerialLine *openSimulatorLine(const std::string &chip, Simulator::Board board = Simulator::Board::Bridge,
                              const std::string &portName = std::string(), SimOpenError *error = nullptr,
                              int realRate = 0);
