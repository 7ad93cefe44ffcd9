#pragma once

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>

// Makes no sound: reports every channel-0 note, controller and raw pitch-bend event that reaches
// it, with the frames the patch has rendered before the block, to a callback its owner installs.
// The callback runs on the audio thread and must not block.
class MIDITracker : public wzDSP
{
public:
    using EventCallback = void (*)(void* user, const X7MidiEvent* event, int32_t frames);

    explicit MIDITracker(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setEventCallback(EventCallback callback, void* user);
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;

    int32_t frameCounter() const { return int32_t(m_frames); }

private:
    std::atomic<EventCallback> m_callback{nullptr};
    std::atomic<void*> m_user{nullptr};
    uint32_t m_frames = 0; // wraps
};
