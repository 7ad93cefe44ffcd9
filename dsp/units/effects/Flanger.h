#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// One modulated tap per channel over an interleaved stereo line, fed back through a soft
// saturator and a low cut. The LFO runs free or locked to the song position; a trigger
// restarts the sweep and holds the mix at half until it glides back.
// While synced, the Rate row shows note values; each instance answers for its own setting.
class Flanger : public X7Effect
{
public:
    explicit Flanger(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'X7zz' limits the feedback to the range older patches were made with.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float feedbackTarget() const { return m_target[Feedback]; }
    float wetTarget() const { return m_target[Wet]; }
    float dryTarget() const { return m_target[Dry]; }
    float phaseIncrement() const { return m_increment; }
    float phase() const { return m_phase; }

private:
    enum Smoothed
    {
        Wet,
        Dry,
        Feedback,
        Offset,
        Shape,
        Delay,
        Depth,
        Count
    };
    void apply(int index);
    // Render side, at the block start: the rows whose stored values moved since the last.
    void applyChanges();
    void applyMix(float m);
    float lockedPhase(bool magnitude) const;
    float shape(float u) const;

    UnitRow m_row2;
    X7DelayBuffer m_line{4};
    int m_length = 0;
    int m_write = 2;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_cyclesFactor = 2.0f;
    bool m_sync = false, m_trigger = false, m_triggered = false;
    float m_triggerRamp = 0.0f;
    float m_lowCut = 0.0f;
    float m_yL = 0.0f, m_yR = 0.0f, m_lL = 0.0f, m_lR = 0.0f;
    float m_target[Count] = {};
    float m_value[Count] = {};
    float m_step[Count] = {};
    bool m_changed = false;
    float m_applied[16] = {};
    // A restored patch's feedback limit, asked on the control side.
    std::atomic<bool> m_limitRequested{false};
};
