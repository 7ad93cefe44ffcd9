#pragma once

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/voices/MonoNoteStack.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>

// The glottal voice source: per voice a band-limited pulse train integrated into a buzz, with
// pitch scoop, vibrato (deeper with aftertouch), jitter, breath and buzz noise, a nasal
// resonance, brightness following key and velocity, and a body high-pass. Poly or mono.
class VocalCords : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int Parameters = 15;
    static constexpr int Taps = 16, Fractions = 64;

    explicit VocalCords(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~VocalCords() override;

    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;

    // The band-limited pulse, tap-major (tap t, fraction j at t * 64 + j), one extra entry.
    static const float* pulseTable();
    // The current pitch increment of a voice in Hz, for tests and displays.
    float voicePitch(const X7Voice* voice) const;

    struct Voice
    {
        float semitones, velocity2, f0;
        int32_t countdown, changes;
        float jitter, vibStep, vibDepth, vibPhase;
        float m, o, u;
        int32_t ringIndex;
        float ring[Taps];
        float z, K, brightCoefficient, brightTarget;
        float G, B, M, D, H;
        float level, rate, target;
        float breath, buzz, nose, body;
    };

private:
    void start(X7Voice* v, int note, int velocity, bool fresh);
    void release(X7Voice* v, float rate);
    float sampleRate() const;

    X7RandomSource m_random{0xC0DE5EEDu};
    MonoNoteStack m_stack;
    int32_t m_changes = 0;
    float m_inverseRate = 1.0f / 44100.0f;
    float m_noiseCoefficient = 0.0f;
    float m_aftertouch = 0.0f, m_bend = 1.0f;
    bool m_pedal = false;

    bool m_mono = false;
    int m_octave = 0;
    float m_scoop = 1.0f, m_jitter = 0.0f, m_vibStep = 0.0f, m_vibDepth = 0.0f, m_vibAT = 0.0f;
    float m_bright = 1.0f, m_keyBright = 0.0f, m_velBright = 3.0f, m_velLevel = 0.0f;
    float m_breath = 0.0f, m_buzz = 0.0f, m_nose = 0.0f, m_body = 0.0f;
};
