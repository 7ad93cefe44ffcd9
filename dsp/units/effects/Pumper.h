#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>

// Side-chain style pumping: a gain envelope (attack down to the depth, hold, shaped release,
// idle) restarted on the tempo grid or by a momentary manual trigger.
class Pumper : public X7Effect
{
public:
    explicit Pumper(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 10: the change counter; 11: seconds since the last trigger.
    const void* getChunk(uint32_t id, int& size) override;

    float gain() const { return m_gain; }
    int stage() const { return m_stage; }
    int countdown() const { return m_countdown; }

private:
    void apply(int index);
    // Render side, at the block start: what the stored values changed since the last block.
    void applyChanges();
    // fromTrigger: asked at a grid trigger, which belongs to the grid point it fired for (a frame
    // early at most, or shifted by the trigger offset): the next one is a whole period on.
    int nextCountdown(int frame = 0, bool fromTrigger = false) const;
    void restart();

    float m_rate = 44100.0f;
    float m_depthGain = 0.04f;
    float m_startLevel = 0.04f;
    float m_stageRate[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int m_stage = 3;
    float m_phase = 1.0f;
    float m_gain = 1.0f;
    float m_span = 0.0f;
    float m_power = 1.0f;
    bool m_auto = true;
    int m_countdown = 22050;
    double m_samplesPerBeat = 22050.0;
    float m_speed = 1.0f;
    float m_offsetMs = 0.0f;
    int m_changes = 0;
    // A trigger from the control side; the render side restarts the envelope.
    std::atomic<bool> m_restartRequested{false};
    // Counted by the render side; the display reads a copy taken when it asks.
    std::atomic<float> m_sinceTrigger{0.0f};
    float m_sinceTriggerShown = 0.0f;
    float m_segStart = 0.00999999f, m_segEnd = 0.00999999f, m_segPos = 1.0f;
    float m_previousShape = 1.0f;
};
