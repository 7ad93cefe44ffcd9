#pragma once

#include "engine/cores/BiquadBand.h"
#include "engine/cores/CrossoverMaps.h"
#include "engine/cores/ParameterSmoother.h"

#include <array>
#include <cstdint>

// The isolator core: a three-way split (band 0; bands 1 and 2 in series; band 3)
// recombined with smoothed gains, its sections taken from the crossover maps.
class IsolatorFilter
{
public:
    static constexpr int Bands = 4;

    IsolatorFilter() = default;
    // 10 ms gain smoothers at the rate; bands selected for the two crossovers.
    IsolatorFilter(float sampleRate, uint32_t lowCrossover, uint32_t highCrossover);

    // Copies the section stored under exactly this key into the band, leaving its
    // states alone. A key the map lacks changes nothing and answers false.
    bool selectBandTable(const int& band, unsigned key, const CrossoverMap& table);
    // Bands 0 and 1 from maps 0 and 1 at the low crossover, 2 and 3 from maps 2 and
    // 3 at the high one.
    void selectBands();

    void process(float** in, float** out, const unsigned& frames);

    float sampleRate() const { return m_sampleRate; }
    uint32_t lowCrossover() const { return m_lowCrossover; }
    void setLowCrossover(uint32_t hz) { m_lowCrossover = hz; }
    uint32_t highCrossover() const { return m_highCrossover; }
    void setHighCrossover(uint32_t hz) { m_highCrossover = hz; }
    ParameterSmoother& gain(int band) { return m_gains[band]; }
    BiquadBand& band(int band) { return m_bands[band]; }
    const ParameterSmoother& gain(int band) const { return m_gains[band]; }
    const BiquadBand& band(int band) const { return m_bands[band]; }

private:
    void processSettled(float** in, float** out, unsigned frames);

    float m_sampleRate = 44100.0f;
    uint32_t m_lowCrossover = 250;
    uint32_t m_highCrossover = 2500;
    std::array<BiquadBand, Bands> m_bands{};
    std::array<ParameterSmoother, Bands> m_gains{};
};
