#pragma once

#include "dsp/units/X7Synth.h"

#include <cstdint>

// The virtual-analogue synthesiser: per voice a main impulse source and six detuned
// companions, band-limited impulses into a leaky integrator (saw to square, with a sub
// octave), then the base's four-stage low pass and gains.
class SuperAnalog : public X7Synth
{
public:
    static constexpr int Companions = 6;
    static constexpr int Sources = Companions + 1; // the main source is the last
    static constexpr int Taps = 32;
    static constexpr int Phases = 64;
    static constexpr float MaxIncrement = 0.4f;

    explicit SuperAnalog(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;

    // Spread and main level for a detune value.
    static void spreadFor(float detune, float& spread, float& mainLevel);
    // Tap-major: tap t of sub-sample phase p at p + 64·t, then one zero.
    static const float* impulseTable();

    struct Voice
    {
        VoiceCore core;
        float ring[Taps];
        int32_t ringIndex;
        float integrator;
        float phase;
        float eventTime[Sources];
        float sign[Sources];
        float subAmplitude[Sources];
        float spread, mainLevel, subLevel, sawLevel, sawSlope;
        float increment;
        Ladder filter;
        float coefficient, feedback;
    };

protected:
    X7Voice* noteOn(const uint8_t* event, bool glide) override;

private:
    void tick(Voice& d);
    float m_detune = 0.5f, m_shape = 0.0f, m_sub = 0.0f;
    uint32_t m_seed = 0x9E3779B9u;
};
