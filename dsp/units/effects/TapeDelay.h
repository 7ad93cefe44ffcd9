#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// A tape echo: the mono input is recorded through a biased saturation onto a loop of tape
// moving at a set speed with wow and flutter; four playback heads read it at fractions of the
// main delay, panned, each feeding back to the record head. Speed changes bend both the delay
// and the pitch of what is already on the tape; the high cut follows the speed.
class TapeDelay : public X7Effect
{
public:
    static constexpr int Heads = 4;
    static constexpr int PresetId = 33;

    struct Head
    {
        float delay = 1.0f, gain = 0.0f, pan = 0.5f, feedback = 0.0f;
    };

    explicit TapeDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 33: the 80-byte head record of the current preset.
    const void* getChunk(uint32_t id, int& size) override;
    // 'X7zz': head feedbacks of a restored state are held at 0.25 at most.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float tapeRate() const { return m_r; }
    int tapeLength() const { return m_L; }
    float mainDelay() const { return m_M.load(std::memory_order_relaxed); }
    Head headTarget(int k) const;
    float speedTarget() const { return m_speedT.load(std::memory_order_relaxed); }
    float speed() const { return m_speed; }
    float wetGain() const { return m_wetGain.load(std::memory_order_relaxed); }
    float dryTarget() const { return m_dryT.load(std::memory_order_relaxed); }

private:
    void applyFeedbacks();
    void applyHeadGain(int k);
    void snapToTargets();
    float filterTapeSample(float x, X7CrossoverFilter& f, float& H);

    UnitRow m_row1;
    X7DelayBuffer m_tape;
    float m_r = 44100.0f;
    int m_L = 0;
    int m_j = 0;
    float m_phi = 0.0f;
    float m_R[3] = {};
    float m_Z = 0.0f, m_F = 1.0f;
    double m_lastFrequency = -1.0;
    float m_Hrec = 0.0f, m_HL = 0.0f, m_HR = 0.0f;
    X7CrossoverFilter m_recFilter, m_leftFilter, m_rightFilter, m_fbFilter;
    float m_speed = 0.0f, m_input = 1.0f, m_dry = 1.0f;
    Head m_heads[Heads];

    // Written by the control side.
    std::atomic<bool> m_sync{false};
    std::atomic<float> m_M{0.0f};
    std::atomic<float> m_speedT{1.0f}, m_inputT{1.0f}, m_dryT{1.0f}, m_wetGain{0.25f};
    std::atomic<float> m_wowInc{0.0f}, m_wowDepth{0.0f}, m_flutterCoef{0.0f}, m_flutterDepth{0.0f};
    std::atomic<float> m_c{0.35f}, m_l{0.0f};
    std::atomic<float> m_delayT[Heads], m_gainT[Heads], m_panT[Heads], m_fbT[Heads];
};
