#pragma once

#include <cstddef>

class SerialLine;

// Implemented once per platform (termios or Win32), chosen by the build.

// Writes the device path for a port name into out (size bytes with the
// terminating zero); false when it does not fit.
bool platformDevicePath(const char *portName, char *out, std::size_t size);
// Opens the device path with read and write access, unshared; nullptr on failure.
SerialLine *openPlatformLine(const char *path);
// Busy-waits on the platform's monotonic high-resolution counter.
void platformDelayMicroseconds(unsigned int us);
