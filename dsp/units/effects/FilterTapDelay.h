#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// Eight taps on one line, each with its own resonant filter, level, polarity and pan; the
// mono input passes an optional modulated delay (vibrato shapes or a two-head pitch shift)
// and a low/high cut before the line; one feedback path reads the line at its own delay. A
// slow oscillator sweeps every tap's cutoff. Delays crossfade, gains glide, and a tap changes
// its filter type only once it has faded out.
// While synced, the delay and feedback-delay rows show note values; in Pitch mode the
// modulation depth shows semitones.
class FilterTapDelay : public X7Effect
{
public:
    static constexpr int Taps = 8;

    explicit FilterTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    // 'X7zz': the feedback in force is held at 0.9 at most; the stored value stays.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float masterDelay() const { return m_M.load(std::memory_order_relaxed); }
    int feedbackDelayTarget() const { return m_fbDelayT.load(std::memory_order_relaxed); }
    float feedbackTarget() const { return m_fbT.load(std::memory_order_relaxed); }
    int tapFilter(int tap) const { return m_tap[tap].type; }
    float tapGain(int tap) const { return m_tap[tap].gain; }
    int tapDelay(int tap) const { return m_tap[tap].delayNew; }

private:
    struct Tap
    {
        std::atomic<int> typeT{0}, delayT{0};
        std::atomic<float> F{1.0f}, Q{0.5f}, gainT{0.0f}, panT{0.5f};
        int type = 0, delayNew = 0, delayOld = 0;
        float low = 0.0f, band = 0.0f, prev = 0.0f;
        float pan = 0.5f, gain = 0.0f, position = 1.0f;
        bool silent = false;
    };

    void applyDelay();
    void applyFeedbackDelay();
    void applyTapLevel(int tap);
    void applyTapCutoff(int tap);
    int listIndex(int row) const;
    void renderTap(Tap& tap, float* outL, float* outR, int start, int n);

    UnitRow m_delay;
    UnitRow m_feedbackDelay;
    UnitRow m_modDepth;

    X7DelayBuffer m_mod;
    FloatBuffer m_main;
    int m_modLen = 0, m_modW = 0;
    int m_N = 0, m_w = 0;
    int m_block = 0;
    int m_fbCur = 0, m_fbOld = 0;
    float m_fbPos = 1.0f;
    float m_fb = 0.0f, m_fade = 0.0f, m_dry = 1.0f, m_depth = 0.0f;
    float m_hState = 0.0f, m_lState = 0.0f;
    float m_phase = 0.0f, m_randPrev = 0.0f, m_randNext = 0.0f, m_h = 0.0f;
    float m_offset = 0.0f;
    int m_G = 1;
    float m_cutPhase = 0.0f, m_cutMul = 1.0f;
    Tap m_tap[Taps];

    // Written by the control side.
    std::atomic<bool> m_sync{true};
    std::atomic<float> m_M{0.0f};
    std::atomic<int> m_fbDelayT{0};
    std::atomic<float> m_fbT{0.5f}, m_mix{0.33f}, m_wet{0.0f};
    std::atomic<float> m_cL{0.0f}, m_cH{1.0f};
    std::atomic<int> m_mode{0};
    std::atomic<float> m_modInc{0.0f}, m_depthT{0.0f}, m_oneMinusW{0.0f}, m_wMinusInv{0.0f};
    std::atomic<float> m_cutOffset{0.0f}, m_reso{1.0f}, m_cutInc{0.0f}, m_cutDepth{0.0f};
};
