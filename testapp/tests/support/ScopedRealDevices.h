#pragma once

namespace qm25ta {

// The JUCE MIDI and audio layers for the life of the scope, in place of the
// interlock's virtual peer and sound card; the stand-ins come back at its
// end. Only for smoke runs against what ALSA's private configuration offers
// (the null PCM): the sandbox has no card, no sequencer and no sound server.
class ScopedRealDevices
{
public:
    ScopedRealDevices();
    ~ScopedRealDevices();
    ScopedRealDevices(const ScopedRealDevices&) = delete;
    ScopedRealDevices& operator=(const ScopedRealDevices&) = delete;
};

} // namespace qm25ta
