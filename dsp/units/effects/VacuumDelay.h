#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <dsp/framework/wzParameterType.h>

#include <atomic>

// The stereo feedback delay of the riser: one interleaved 8-second ring, two taps through a
// high-cut/low-cut pair, ping-pong by default. Time changes crossfade between the old and the
// new tap positions, so a tempo change never clicks. Control-side calls only write targets and
// the change counter; the audio side takes them over at block starts.
class VacuumDelay : public X7Effect
{
public:
    // What the delay row reads as while synced: loop lengths, the echo interval half of each.
    static const wzParameterTypeString Divisions;
    // Beats of one loop per entry of Divisions.
    static const double DivisionBeats[20];

    explicit VacuumDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // All Sound Off on channel 1 stops the tail; every message counts as taken.
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;

    // Read offsets, in buffer values behind the write index, that the taps move to.
    int targetOffsetA() const { return m_offA.load(std::memory_order_relaxed); }
    int targetOffsetB() const { return m_offB.load(std::memory_order_relaxed); }
    // Buffer values: two per frame.
    int bufferLength() const { return m_buffer.length(); }
    float dryGain() const { return m_dry; }
    float wetGain() const { return m_wet; }

private:
    void apply(int index);
    void applyTime();
    // A block in which neither a change nor a crossfade is pending.
    void renderSteady(float* inL, float* inR, float* outL, float* outR, int n);
    void renderCrossfade(float* inL, float* inR, float* outL, float* outR, int n);
    float filterA(float s);
    float filterB(float s);
    int wrap(int index) const;

    UnitRow m_row2;
    FloatBuffer m_buffer;
    int m_u = 0;

    // Written by the control side, read at block starts.
    std::atomic<bool> m_pingPong{true};
    std::atomic<bool> m_sync{true};
    std::atomic<int> m_offA{0};
    std::atomic<int> m_offB{0};
    std::atomic<int> m_changes{0};
    std::atomic<float> m_wetTarget{0.0f};
    std::atomic<float> m_dryTarget{1.0f};
    std::atomic<float> m_feedbackTarget{0.0f};
    std::atomic<float> m_feedbackBTarget{0.0f};
    std::atomic<float> m_crossTarget{0.0f};
    std::atomic<float> m_highCut{1.0f};
    std::atomic<float> m_lowCut{0.0f};

    // Audio side.
    int m_applied = 0;
    int m_xfA = 0, m_xfB = 0;
    int m_prevA = 0, m_prevB = 0;
    float m_c = 0.0f;
    float m_fadeIn = 0.0f;
    float m_wet = 0.0f, m_dry = 1.0f, m_feedback = 0.0f, m_feedbackB = 0.0f, m_cross = 0.0f;
    float m_HA = 0.0f, m_HB = 0.0f, m_LA = 0.0f, m_LB = 0.0f;
    float m_h = 1.0f, m_l = 0.0f;
    float m_fs = 44100.0f;
    float m_k = 32.0f / 44100.0f;
    bool m_needsSetup = true;
    // The ping-pong flag the current block renders with.
    bool m_blockPingPong = true;
};
