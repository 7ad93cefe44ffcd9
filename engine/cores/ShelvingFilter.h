#pragma once

#include "engine/cores/BiquadBand.h"
#include "engine/cores/ParameterSmoother.h"

#include <array>

// The shelving equaliser core: four second-order shelving sections in series per
// channel (band 0 a low shelf, bands 1 to 3 high shelves), each with a gain in dB
// that glides. A band is recomputed only while its gain glides.
class ShelvingFilter
{
public:
    static constexpr int Bands = 4;

    ShelvingFilter() = default;
    // Gains 0 dB, 10 ms smoothers at the rate; computes every band.
    ShelvingFilter(float sampleRate, const std::array<float, Bands>& frequencies);

    void computeCoefficients(const int& band);
    void process(float** in, float** out, const unsigned& frames);

    void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }
    float sampleRate() const { return m_sampleRate; }
    void setFrequency(int band, float hz) { m_frequencies[band] = hz; }
    float frequency(int band) const { return m_frequencies[band]; }
    // The value of a band's smoother is the band's gain in dB.
    ParameterSmoother& gain(int band) { return m_gains[band]; }
    const ParameterSmoother& gain(int band) const { return m_gains[band]; }
    const BiquadBand& band(int band) const { return m_bands[band]; }

private:
    void processSettled(float** in, float** out, unsigned frames);

    float m_sampleRate = 44100.0f;
    std::array<float, Bands> m_frequencies{};
    std::array<BiquadBand, Bands> m_bands{};
    std::array<ParameterSmoother, Bands> m_gains{};
};
