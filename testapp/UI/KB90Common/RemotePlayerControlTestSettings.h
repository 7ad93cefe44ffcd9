#pragma once

// What the remote start/stop test listens for: the two messages the board
// sends for a remote start and stop, and the audio device held prepared
// while listening.

#include "QFFramework/Utilities/Storage/MidiMessage.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

struct RemotePlayerControlTestSettings
{
    MidiMessage startMessage;
    MidiMessage stopMessage;
    bool audioEnabled = false;
    String audioDeviceNamePattern;
    // The ALSA device class of the audio device (not a channel count).
    int32_t audioDeviceType = 0;
    double sampleRate = 0;

    // The board's record: note 51 and note 50 at velocity 127 on channel 1,
    // its sound card, 44100 Hz.
    void SetDefaults(const String& pattern, int32_t deviceType);
};

} // namespace QF
