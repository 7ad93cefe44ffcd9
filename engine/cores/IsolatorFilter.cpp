/*
 * Splits stereo input into three paths with four second-order sections and sums them under
 * smoothed gains. Coefficients are copied from the crossover maps into the bands, while process
 * works on the bands' states. It goes sample by sample while a gain glides and otherwise hands the
 * block to a vector version; both continue from the same states, so the path can change between
 * blocks.
 */
#include "engine/cores/IsolatorFilter.h"

IsolatorFilter::IsolatorFilter(float sampleRate, uint32_t lowCrossover, uint32_t highCrossover)
    : m_sampleRate(sampleRate), m_lowCrossover(lowCrossover), m_highCrossover(highCrossover)
{
    for (auto& g : m_gains)
        g.prepare(sampleRate);
    selectBands();
}

bool IsolatorFilter::selectBandTable(const int& band, unsigned key, const CrossoverMap& table)
{
    const auto it = table.lower_bound(key);
    // lower_bound may land on the next higher key: 255 finds 280, which is refused here.
    if (it == table.end() || it->first != key)
        return false;
    BiquadBand& b = m_bands[band];
    b.b0 = it->second.b0;
    b.b1 = it->second.b1;
    b.b2 = it->second.b2;
    b.a1 = it->second.a1;
    b.a2 = it->second.a2;
    return true;
}

// The crossover setters only store a frequency; it reaches the filters when this runs. A frequency
// missing from the maps leaves its bands with their previous coefficients.
void IsolatorFilter::selectBands()
{
    selectBandTable(0, m_lowCrossover, crossoverMap(0));
    selectBandTable(1, m_lowCrossover, crossoverMap(1));
    selectBandTable(2, m_highCrossover, crossoverMap(2));
    selectBandTable(3, m_highCrossover, crossoverMap(3));
}

void IsolatorFilter::process(float** in, float** out, const unsigned& frames)
{
    // One gliding gain is enough to need the per-sample loop, since the vector path reads each
    // gain once per block.
    bool settled = true;
    for (const auto& g : m_gains)
        settled = settled && g.isSettled();
    if (settled) {
        processSettled(in, out, frames);
        return;
    }
    for (unsigned i = 0; i < frames; ++i) {
        for (auto& g : m_gains)
            g.invokeCallback();
        const float g0 = m_gains[0].value();
        const float g2 = m_gains[2].value();
        const float g3 = m_gains[3].value();

        const float x = in[0][i];
        const float l0 = m_bands[0].left(x);
        const float l12 = m_bands[2].left(m_bands[1].left(x));
        const float l3 = m_bands[3].left(x);
        const float y = in[1][i];
        const float r0 = m_bands[0].right(y);
        const float r12 = m_bands[2].right(m_bands[1].right(y));
        const float r3 = m_bands[3].right(y);

        // With Q = 0.5 the low-pass and high-pass outputs of a crossover are in opposite phase, so
        // the middle path is subtracted; adding it would cancel the signal around the crossover
        // frequencies.
        out[0][i] = g3 * l3 - g2 * l12 + g0 * l0;
        out[1][i] = g3 * r3 - g2 * r12 + g0 * r0;
    }
}

// The same sums with fixed gains, both channels at once, the filter states held in registers
// for the whole block.
void IsolatorFilter::processSettled(float** in, float** out, unsigned frames)
{
    using Float4 = StereoBiquadRun::Float4;
    const Float4 g0 = StereoBiquadRun::splat(m_gains[0].value());
    const Float4 g2 = StereoBiquadRun::splat(m_gains[2].value());
    const Float4 g3 = StereoBiquadRun::splat(m_gains[3].value());
    // The combination must stay linear with no constant term, because runStereoBlock skips it and
    // writes zeros when input and states are all zero.
    runStereoBlock(m_bands, in, out, frames, [&](StereoBiquadRun(&band)[4], Float4 x) {
        const Float4 s0 = band[0].step(x);
        const Float4 s12 = band[2].step(band[1].step(x));
        const Float4 s3 = band[3].step(x);
        return g3 * s3 - g2 * s12 + g0 * s0;
    });
}
