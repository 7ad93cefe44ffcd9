#pragma once

// The two output configurations of the audio signal-out test: the board's
// own sound card's raw hardware device at 44.1 and at 96 kHz.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <cstdint>

namespace QF {

struct AudioSignalOutConfiguration
{
    // The name is a pattern searched in the device names; the type is the
    // device class (ALSA) the device is made with.
    LAudioDevice::AudioDeviceID device;
    float sampleRate = 0.0f;
};

class AudioSignalOutTestConfigurationProvider
{
public:
    static uint32_t GetConfigurationCount();
    // Fills the configuration of index 0 or 1; another index asserts and
    // leaves it untouched.
    static bool GetConfiguration(uint32_t index, AudioSignalOutConfiguration& configuration);
};

} // namespace QF
