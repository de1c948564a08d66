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
// that owns it, which the user would have to join; empty otherwise.
std::string platformAccessGroup(int systemError, const char *path);
// Busy-waits on the platform's monotonic high-resolution counter.
void platformDelayMicroseconds(unsigned int us);
