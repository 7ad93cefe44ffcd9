#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The general stereo feedback delay: one interleaved 4-second ring, a left and a right tap
// split by a ratio, each through a high-cut/low-cut pair. Mono feeds back from the longer tap,
// Stereo evens out the decay of unequal taps, Cross ping-pongs. Time changes crossfade between
// the old and the new tap positions. Control-side calls only write targets and the change
// counter; the audio side takes them over at block starts.
class Delay : public X7Effect
{
public:
    enum class Routing
    {
        Mono,
        Stereo,
        Cross
    };

    explicit Delay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;

    // Read offsets in buffer values behind the write index: left even, right odd.
    int targetOffsetL() const { return m_offL.load(std::memory_order_relaxed); }
    int targetOffsetR() const { return m_offR.load(std::memory_order_relaxed); }
    // Buffer values: two per frame.
    int bufferLength() const { return m_buffer.length(); }
    float feedbackLeft() const { return m_fbLTarget.load(std::memory_order_relaxed); }
    float feedbackRight() const { return m_fbRTarget.load(std::memory_order_relaxed); }
    float wetGain() const { return m_wet; }
    float dryGain() const { return m_dry; }
    bool crossfading() const { return m_c != 0.0f; }
    Routing routing() const { return static_cast<Routing>(m_mode.load(std::memory_order_relaxed)); }

protected:
    // For the enveloped variant: its own table, and where its Mix row sits.
    Delay(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table, int mixIndex);

    // Takes a stored value over into the targets; false when the change counter must stay.
    virtual bool applyRow(int index) { return applyDelayRow(index); }
    // The rows shared with the plain delay: 0..7 and the Mix row; false for any other row.
    bool applyDelayRow(int index);
    virtual void resetEnvelope() {}
    // With the envelope, the feedback and the wet level follow the input level per frame:
    // multiplier = clamp(base + depth * e2, 0, 1).
    bool m_enveloped = false;
    float m_e1 = 0.0f, m_e2 = 0.0f;
    std::atomic<float> m_a{0.0f};
    std::atomic<float> m_bF{1.0f}, m_dF{0.0f}, m_bM{1.0f}, m_dM{0.0f};
    std::atomic<int> m_changes{0};

private:
    void applyTime();
    template <bool Fade, bool Env> void render(float* inL, float* inR, float* outL, float* outR, int n);
    int wrap(int index) const { return index < 0 ? index + m_n : index >= m_n ? index - m_n : index; }

    UnitRow m_row2;
    int m_mixIndex;
    FloatBuffer m_buffer;
    int m_n = 0;
    int m_u = 0;

    // Written by the control side, read at block starts.
    std::atomic<bool> m_sync{true};
    std::atomic<int> m_mode{0};
    std::atomic<int> m_offL{2};
    std::atomic<int> m_offR{1};
    std::atomic<float> m_wetTarget{0.75f};
    std::atomic<float> m_dryTarget{0.75f};
    std::atomic<float> m_fbLTarget{0.0f};
    std::atomic<float> m_fbRTarget{0.0f};
    std::atomic<float> m_widthTarget{0.0f};
    std::atomic<float> m_crossAmount{0.0f};
    std::atomic<float> m_highCut{1.0f};
    std::atomic<float> m_lowCut{0.0f};

    // Audio side.
    int m_applied = 0;
    int m_xfL = 2, m_xfR = 1, m_prevL = 2, m_prevR = 1;
    float m_c = 0.0f;
    float m_g = 0.0f;
    float m_wet = 0.75f, m_dry = 0.75f, m_fbL = 0.0f, m_fbR = 0.0f, m_width = 0.0f;
    float m_HL = 0.0f, m_HR = 0.0f, m_LL = 0.0f, m_LR = 0.0f;
    float m_fs = 44100.0f;
};
