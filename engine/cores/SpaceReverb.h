#pragma once

#include "engine/cores/ParameterSmoother.h"

#include <array>

// A stereo reverb: predelay, four input allpasses, two input filters and a ring of
// six allpass sections with damping, with a level guard on the output. The owner
// sets the predelay, gains, diffusions and filter coefficients, then calls
// setSampleRate, which also clears the memories. Memories are powers of two so that
// indices wrap with one AND.
class SpaceReverb
{
public:
    static constexpr int PredelaySize = 8192;
    static constexpr int AllpassSize = 512;
    static constexpr int SectionSize = 2048;
    static constexpr int RingSize = 8192;
    static constexpr int Sections = 6;

    void setSampleRate(float sampleRate);
    void process(float** inputs, float** outputs, unsigned frames);

    int lengthA(int section) const { return m_lengthA[section]; }
    int lengthB(int section) const { return m_lengthB[section]; }
    int ringLength(int section) const { return m_lengthC[section]; }
    float outputGain() const { return m_outputGain; }
    float sampleRate() const { return m_sampleRate; }

    // Owner parameters.
    int predelay = 0; // frames, used with its low three bits cleared
    float directGain = 0.0f;
    float inputDiffusion = 0.0f;
    float sectionDiffusion = 0.0f;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f; // first input filter
    float c4 = 0.0f, c5 = 0.0f, c6 = 0.0f; // second input filter and section damping
    ParameterSmoother decay;

private:
    float m_sampleRate = 44100.0f;
    std::array<int, Sections> m_lengthA{};
    std::array<int, Sections> m_lengthB{};
    std::array<int, Sections> m_lengthC{};

    std::array<float, PredelaySize> m_predelay{};
    int m_predelayIndex = 0;
    std::array<std::array<float, AllpassSize>, 4> m_allpass{};
    int m_allpassIndex = 0;
    std::array<std::array<float, SectionSize>, Sections> m_a{};
    int m_aIndex = 0;
    std::array<std::array<float, SectionSize>, Sections> m_b{};
    int m_bIndex = 0;
    std::array<std::array<float, RingSize>, Sections> m_ring{};
    int m_ringIndex = 0;

    std::array<float, Sections> m_damping{};
    float m_s1 = 0.0f;
    float m_s2 = 0.0f;
    float m_outputGain = 1.0f;
};
