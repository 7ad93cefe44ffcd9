#pragma once

// The common test engine's audio manager, in the least form the tests need
// so far: turning a device-name pattern into an installed device's name.

#include "MidiAndAudio/Audio/AudioDevice.h"

namespace QF {

class LAudioManager
{
public:
    // The first listed device whose name contains a match of the identity's
    // name, an ECMAScript pattern (case-sensitive); empty when none matches
    // or the pattern does not compile.
    static String FindDeviceName(const LAudioDevice::AudioDeviceID& device);
};

} // namespace QF
