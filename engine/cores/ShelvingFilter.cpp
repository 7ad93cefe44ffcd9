/*
 * Filters stereo audio through four shelving biquads in series and recomputes a band's
 * coefficients while its gain glides. process takes the block path once all gains are settled, and
 * otherwise steps the gliding gains before each frame. Because settled bands are not recomputed, a
 * change of frequency or sample rate, or a resetTo on a gain, needs a computeCoefficients call for
 * the band.
 */
#include "engine/cores/ShelvingFilter.h"

#include <cmath>
#include <utility>

namespace {

// Deliberately a little below π; the stored tables depend on it.
constexpr float Pi = 3.141592f;
constexpr float InverseQ = 1.4285715f;

} // namespace

ShelvingFilter::ShelvingFilter(float sampleRate, const std::array<float, Bands>& frequencies)
    : m_sampleRate(sampleRate), m_frequencies(frequencies)
{
    for (int b = 0; b < Bands; ++b) {
        m_gains[b].prepare(sampleRate);
        m_gains[b].resetTo(0.0f);
        computeCoefficients(b);
    }
}

void ShelvingFilter::computeCoefficients(const int& band)
{
    const float k =
        static_cast<float>(std::tan(static_cast<double>(Pi * m_frequencies[band] / m_sampleRate)));
    const float g = m_gains[band].value();
    // Half the gain in dB, since the shelf ends at a squared: 6 dB gives 10^0.15, about 1.41, and
    // a squared is about 2.
    const float a = static_cast<float>(std::pow(10.0, std::fabs(static_cast<double>(g)) / 40.0));
    const float kx = band == 0 ? k / a : k * a;

    auto p = [](float x) { return 1.0f + InverseQ * x + x * x; };
    auto m = [](float x) { return 1.0f - InverseQ * x + x * x; };
    auto d = [](float x) { return -2.0f * (1.0f - x * x); };

    float a0, a1, a2, b0, b1, b2;
    if (band == 0) {
        a0 = p(kx);
        a1 = d(kx);
        a2 = m(kx);
        b0 = p(k);
        b1 = d(k);
        b2 = m(k);
    } else {
        // These factors cancel at 0 Hz, so a high shelf has unity gain there and a squared at half
        // the sample rate. The low shelf needs none: it has a squared at 0 Hz and unity at the
        // top.
        const float k2 = k * k;
        const float kx2 = kx * kx;
        a0 = p(kx) * k2;
        a1 = d(kx) * k2;
        a2 = m(kx) * k2;
        b0 = p(k) * kx2;
        b1 = d(k) * kx2;
        b2 = m(k) * kx2;
    }
    // A cut is the inverse of the boost.
    if (g < 0.0f) {
        std::swap(a0, b0);
        std::swap(a1, b1);
        std::swap(a2, b2);
    }
    BiquadBand& out = m_bands[band];
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = -a1 / a0;
    out.a2 = -a2 / a0;
}

void ShelvingFilter::process(float** in, float** out, const unsigned& frames)
{
    bool settled = true;
    for (const auto& g : m_gains)
        settled = settled && g.isSettled();
    if (settled) {
        processSettled(in, out, frames);
        return;
    }
    for (unsigned i = 0; i < frames; ++i) {
        for (int b = 0; b < Bands; ++b) {
            if (!m_gains[b].isSettled()) {
                m_gains[b].invokeCallback();
                // Also runs for the step that snaps to the target, so the settled path starts with
                // coefficients for the exact gain.
                computeCoefficients(b);
            }
        }
        float l = in[0][i];
        float r = in[1][i];
        for (int b = 0; b < Bands; ++b) {
            l = m_bands[b].left(l);
            r = m_bands[b].right(r);
        }
        out[0][i] = l;
        out[1][i] = r;
    }
}

// Fixed coefficients, both channels at once, the filter states held in registers for the
// whole block.
void ShelvingFilter::processSettled(float** in, float** out, unsigned frames)
{
    runStereoBlock(m_bands, in, out, frames, [](StereoBiquadRun(&band)[4], StereoBiquadRun::Float4 x) {
        return band[3].step(band[2].step(band[1].step(band[0].step(x))));
    });
}
