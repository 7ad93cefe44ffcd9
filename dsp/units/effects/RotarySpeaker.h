#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/LatticeFilterBank.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// A two-rotor rotating loudspeaker: the mono sum is driven, split by a crossover into a drum
// band (amplitude-modulated by the turning drum) and a horn band that two read heads, a
// quarter turn apart, pick up from a short delay line with Doppler and directivity. Both
// rotors accelerate towards the Slow / Stop / Fast speed at their own rate and come to rest at
// fixed angles when stopped.
class RotarySpeaker : public X7Effect
{
public:
    static constexpr int ControlPeriod = 16;

    explicit RotarySpeaker(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // Horn in sixteenths of a turn, drum in turns; speeds per control step of 16 samples.
    float hornPosition() const { return m_hornPosition; }
    float hornSpeed() const { return m_hornSpeed; }
    float hornTarget() const { return m_hornTarget; }
    float drumPosition() const { return m_drumPosition; }
    float drumSpeed() const { return m_drumSpeed; }
    float drumTarget() const { return m_drumTarget; }
    const LatticeFilterBank& lattice() const { return m_lattice; }
    float latticeGain() const { return m_latticeGain; }
    int lineLength() const { return m_lineLength; }

private:
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void updateSpeeds();
    void controlStep();

    // Derived from the stored values at the block start.
    float m_hornTarget = 0.0f, m_drumTarget = 0.0f;
    float m_t = 0.25f;
    float m_balanceTarget = 0.5f;
    float m_driveGainTarget = 0.0f, m_driveLevelTarget = 0.0f, m_driveCoefficient = 0.0f;
    float m_width = -0.15f;
    float m_mixTarget = 1.0f;
    bool m_modelB = false;
    float m_chorusDepth = 0.0f;
    float m_hornDamping = 0.4425f;

    // Rotors.
    float m_hornPosition = 0.0f, m_hornSpeed = 0.0f, m_hornAcceleration = 0.0f;
    float m_drumPosition = 0.0f, m_drumSpeed = 0.0f, m_drumAcceleration = 0.0f;
    int m_controlCountdown = 1;
    int m_startCountdown = 2;

    // Horn delay line and its two heads.
    X7SampleBuffer m_line{2};
    int m_lineLength = 0;
    int m_write = 0;
    struct Head
    {
        int index = 0;
        float fraction = 0.0f;
        float increment = 0.0f;
    } m_head[2];
    float m_hornGain[2] = {}, m_hornGainStep[2] = {};
    float m_drumGainTarget[2] = {}, m_drumGain[2] = {};
    float m_baseDelay = 0.0f;

    // Smoothed values.
    float m_mix = 1.0f, m_driveGain = 0.0f, m_driveLevel = 0.0f, m_balance = 0.5f;
    float m_cross = 0.0f, m_direct = 0.0f;

    // Filters.
    float m_driveState = 0.0f;
    float m_u = 0.0f, m_v = 0.0f;
    float m_hornBand = 0.0f, m_hornLow = 0.0f;
    float m_preBand = 0.0f, m_preLow = 0.0f, m_preBass = 0.0f;
    float m_preA = 0.0f, m_preB = 0.0f;
    float m_emphasis = 0.0f;
    LatticeFilterBank m_lattice;
    float m_latticeGain = 0.3556f;
};
