#pragma once

#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>

// A test tone per note: one soft-cornered oscillator under an exponential decay. Used to check
// that notes reach a patch's instruments and take and give back pool voices.
class TestSynth : public wzDSP, public X7VoiceUser
{
public:
    static constexpr uint32_t RenderCountChunk = 0x6e52656e; // 'nRen'
    // Per-sample decay once a note is let go: the voice is gone after about 1375 samples.
    static constexpr float ReleaseFactor = 0.99f;

    explicit TestSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~TestSynth() override;

    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;

    float gain() const { return m_gain; }
    int32_t renderCount() const { return m_renders; }

    struct Voice
    {
        float phase, increment, envelope, decay;
    };

private:
    float m_gain = 1.0f;
    int32_t m_renders = 0;
    int32_t m_answer = 0;
};
