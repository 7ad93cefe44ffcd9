#include "content/WaveformOverview.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t toShort(float v)
{
    return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

} // namespace

WaveformOverview::WaveformOverview(const Sample& sample, Sample::Metadata* next) : Sample::Metadata(Tag, next)
{
    const int channels = std::max(1, int(sample.channels));
    const long long values = (long long)std::max(0, int(sample.frames)) * channels;
    const long long span = std::max(1, FramesPerBin * channels);
    const long long bins = values / span + 1;
    m_bins.assign(size_t(2 * bins), 0);
    const bool isFloat = sample.bitDepth == 32;
    const bool readable = sample.data && (isFloat || sample.bitDepth == 16);
    float peak = 0.0f;
    for (long long b = 0; b < bins; ++b) {
        const long long from = b * span;
        const long long to = std::min(values, from + span + 1);
        if (!readable || from >= to) {
            m_bins[size_t(2 * b)] = 32767;
            m_bins[size_t(2 * b + 1)] = isFloat ? -32767 : -32768;
            continue;
        }
        if (isFloat) {
            float lo = 1.0f, hi = -1.0f;
            for (long long i = from; i < to; ++i) {
                const float v = sample.floatData()[i];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            peak = std::max({peak, std::fabs(lo), std::fabs(hi)});
            m_bins[size_t(2 * b)] = lo <= -1.0f ? -32767 : int16_t(lo * 32767.0f);
            m_bins[size_t(2 * b + 1)] = hi >= 1.0f ? 32767 : int16_t(hi * 32767.0f);
        } else {
            int16_t lo = 32767, hi = -32768;
            for (long long i = from; i < to; ++i) {
                const int16_t v = sample.int16Data()[i];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            peak = std::max({peak, std::fabs(float(lo)) / 32768.0f, std::fabs(float(hi)) / 32768.0f});
            m_bins[size_t(2 * b)] = lo;
            m_bins[size_t(2 * b + 1)] = hi;
        }
    }
    m_peak = std::max(peak, 0.001f);
    m_scale = 1.0f / std::sqrt(m_peak);
    for (int16_t& v : m_bins)
        v = toShort(std::trunc(float(v) * m_scale));
}

const WaveformOverview* WaveformOverview::of(Sample* sample)
{
    if (!sample)
        return nullptr;
    if (auto* found = dynamic_cast<const WaveformOverview*>(sample->findMetadata(Tag)))
        return found;
    auto* made = new WaveformOverview(*sample, sample->metadata);
    sample->metadata = made;
    return made;
}
