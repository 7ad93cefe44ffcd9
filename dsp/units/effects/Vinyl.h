#pragma once

#include "dsp/units/X7Effect.h"

// Record playback character: a rectified, resonantly filtered copy of the input added to it,
// and surface noise (hiss, pops, crackles) gated by the input and released after a hold.
class Vinyl : public X7Effect
{
public:
    explicit Vinyl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float noiseLevel() const { return m_level; }
    int holdSamples() const { return m_hold; }

private:
    void apply(int index);

    float m_drive = 0.0f, m_inputCoefficient = 0.0f, m_inputDamping = 0.65f, m_saturation = 0.75f;
    float m_wide = -1.0f;
    float m_inBand[2] = {}, m_inLow[2] = {};
    float m_levelTarget = 0.25f, m_level = 0.0f;
    int m_gate = 0, m_hold = 0;
    float m_releaseFactor = 1.0f;
    float m_interval = 1.0f;
    int m_crackleCountdown = 0;
    float m_clickThreshold = 0.045f;
    float m_crackleBand[2] = {}, m_crackleLow[2] = {};
    float m_crackleCoefficient = 0.0f, m_crackleDamping = 0.5f, m_tone = 0.0f, m_spread = 0.66f;
    float m_hissBand = 0.0f, m_hissLow = 0.0f, m_hissRate = 0.0f, m_hissLevel = 0.0f;
    int m_popCountdown = 0, m_repeat = -1;
    float m_popOffset = 0.0f, m_popDecay = 0.0f, m_popGate = 0.0f;
    bool m_changed = false;
};
