#pragma once

#include <string>
#include <vector>

// The COM ports Windows knows at this moment, by the names that open them
// (COM3 …), as the serial drivers enter them in the registry's device map.
class Win32PortNames
{
public:
    // Empty when the key is absent (no serial driver has started).
    static std::vector<std::string> listed();
};
