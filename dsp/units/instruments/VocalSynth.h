#pragma once

#include "units/X7MidiPart.h"

#include <cstdint>

// The talking voice: a MIDI part whose children sound through a vocal tract that follows a
// sequence of phonemes.
class VocalSynth : public X7MidiPart
{
public:
    static constexpr int MaxSteps = 64;

    // One step of the phoneme sequence; a phoneme of -1 ends it.
    struct PhonemeStep
    {
        int32_t delay;      // ms before this phoneme
        int32_t transition; // ms of the glide into it
        int32_t phoneme;    // index into the phoneme table
    };

    explicit VocalSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const PhonemeStep* steps() const { return m_steps; }
    float inverseRate() const { return m_inverseRate; }

private:
    float m_inverseRate = 1.0f / 44100.0f;
    // The sequence a new voice says until a patch gives it its own: "l" then "ah".
    PhonemeStep m_steps[MaxSteps];
};
