// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class SerialLine;

// Implemented once per platform (termios or Win32), chosen by the build.

// Opens the device path with read and write access, unshared; nullptr on
// failure, with the system's code in systemError.
SerialLine *openPlatformLine(const char *path, int *systemError);
// The system's own words for one of its error codes.
std::string platformErrorText(int systemError);
// When systemError says the user may not open the device at path: the group
// that owns it, where joining it would let the user in; empty otherwise.
std::string platformAccessGroup(int systemError, const char *path);
// True when systemError says another opener holds the port.
bool platformPortInUse(int systemError);
// The process holding the port at path, where the system tells it: its PID
// and *program its name; 0 when unknown.
long platformPortHolder(const char *path, std::string *program);
// Busy-waits on the platform's monotonic high-resolution counter.
void platformDelayMicroseconds(unsigned int us);
