#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The granular delay: the input goes into a 16-second stereo history; a grain clock starts
// grains on eight voices in turn, each reading the past at the set delay, forwards or
// backwards and transposed, under an attack/release envelope and a random pan. The summed
// grains are filtered, sent out and fed back, inverted, into the history.
class GrainCloud : public X7Effect
{
public:
    static constexpr int Voices = 8;

    struct Voice
    {
        float position = 0.0f; // envelope: 0 = free
        float increment = 0.0f;
        float release = 0.0f;
        float fraction = 0.0f;
        float speed = 0.0f; // frames per half sample; negative plays forwards
        float gainL = 1.0f, gainR = 1.0f;
        int read = 0;
    };

    explicit GrainCloud(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;

    // Semitone offsets -12..12 through a quantise scale (1 "1 semi" .. 6 "Octaves").
    static int quantise(int scale, float semitones);

    const Voice& voice(int v) const { return m_voices[v]; }
    int activeVoices() const;
    int historyLength() const { return m_L; }
    int writeIndex() const { return m_w; }
    float grainLength() const { return m_G.load(std::memory_order_relaxed); }
    float feedbackGain() const { return m_feedback.load(std::memory_order_relaxed); }
    float delaySamples() const { return m_D.load(std::memory_order_relaxed); }
    int feedbackDelay() const { return m_fbDelay.load(std::memory_order_relaxed); }

private:
    void startGrain(Voice& v);
    void applyRateLengthFeedback();
    void stepWrite(int& index);

    X7DelayBuffer m_history;
    int m_L = 0;
    int m_w = 0;
    float m_phase = 0.0f;
    int m_nextVoice = 0;
    bool m_toggle = false;
    Voice m_voices[Voices];
    float m_HL = 0.0f, m_HR = 0.0f, m_LL = 0.0f, m_LR = 0.0f;

    // Written by the control side.
    std::atomic<bool> m_rateSync{false}, m_delaySync{false};
    std::atomic<float> m_clock{0.0f}, m_G{2.0f}, m_attack{0.5f}, m_probability{1.0f}, m_randomPan{0.0f};
    std::atomic<float> m_pitch{0.0f}, m_randomPitch{0.0f}, m_feedback{0.0f}, m_D{1.0f};
    std::atomic<float> m_randomDelay{0.0f}, m_altDelay{0.0f}, m_lowCut{0.0f}, m_highCut{1.0f};
    std::atomic<float> m_wet{1.0f}, m_dry{0.0f};
    std::atomic<int> m_direction{0}, m_scale{0}, m_fbDelay{2};
};
