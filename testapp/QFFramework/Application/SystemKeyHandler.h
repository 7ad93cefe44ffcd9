#pragma once

// The display port's interface for system keys: the port calls it on the
// top-level component under the pointer when a power key is pressed.

namespace juce {

class SystemKeyHandler
{
public:
    virtual ~SystemKeyHandler() = default;
    virtual int systemPowerKeyPressed() = 0;
    virtual int systemPowerKeyReleased() = 0;
};

} // namespace juce
