#pragma once

#include "dsp/units/X7MidiPart.h"

#include <atomic>
#include <cstdint>

// Passes MIDI to its children unchanged and keeps an activity count for the display: any
// event starts it at 1, each 'CADs' poll moves it on up to 30 and back to idle, and the
// all-off controllers stop it at once.
class Thru : public X7MidiPart
{
public:
    using X7MidiPart::X7MidiPart;

    int midiEvent(const uint8_t* event) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;

private:
    // Written on the audio thread, polled by the display; a stale value only shows late.
    std::atomic<int32_t> m_activity{0};
    int32_t m_shown = 0;
    int32_t m_info[5] = {0, 0, 1, 1, 3};
};
