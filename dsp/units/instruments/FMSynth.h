/*
 * Keeps patch-wide ratios and depths in the synth and the running state of a note in a Voice
 * record inside the voice's unit data. m_changes links the two: a parameter write raises it, and a
 * voice whose seenChange differs recomputes its increments and levels at the next block.
 */
#pragma once

#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>

// A carrier phase-modulated by two sine-like modulators; the second modulator's depth decays
// under its own envelope, so notes start bright and mellow.
class FMSynth : public wzDSP, public X7VoiceUser
{
public:
    // The order is the parameter index, so it has to match the installed unit table.
    enum Param
    {
        M1Ratio,
        M1Fine,
        M1Depth,
        M1VelSens,
        M2Ratio,
        M2Fine,
        M2Depth,
        M2VelSens
    };

    explicit FMSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~FMSynth() override;

    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;

    float ratio(int modulator) const { return m_ratio[modulator]; }
    float depth(int modulator) const { return m_depth[modulator]; }

    struct Voice
    {
        int32_t note;
        int32_t seenChange;
        float carrierPhase, carrierIncrement;
        float modPhase[2], modIncrement[2], modLevel[2];
        // Velocity and key scaling, fixed at note-on; modLevel is this times the current depth.
        float depthFactor[2];
        float mod2Envelope, mod2Factor;
        float ampEnvelope, ampFactor;
    };

private:
    float m_ratio[2] = {1.0f, 1.0f};
    float m_depth[2] = {0.0f, 0.0f};
    int32_t m_changes = 0;
};
