/*
 * Reduces a sample to minimum and maximum pairs for drawing and keeps the result with the sample.
 * of() looks for an existing record and otherwise constructs one, which scans the data, finds the
 * peak and then scales the bins in a second pass. No lock is taken, so calls for one sample must
 * not overlap.
 */
#include "dsp/content/WaveformOverview.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t clamp16(double v)
{
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

WaveformOverview::WaveformOverview(const Sample& sample, Sample::Metadata* next)
    : Sample::Metadata(Tag, next), m_sample(&sample)
{
    const int64_t channels = std::max<int64_t>(1, sample.channels);
    const bool isFloat = sample.bitDepth == 32;
    const int bytes = isFloat ? 4 : 2;
    int64_t total = int64_t(std::max(0, sample.frames)) * channels;
    if (!sample.data || (sample.bitDepth != 16 && !isFloat))
        total = 0;
    // Never past the data the item holds, whatever its frame count claims.
    total = std::min<int64_t>(total, sample.dataSize > 0 ? sample.dataSize / bytes : 0);
    const int64_t step = std::max<int64_t>(1, FramesPerBin * channels);
    // The extra bin takes the remainder: 100 mono frames give 100 / 40 + 1 = 3 bins. With 80
    // frames the third is empty, and a sample without data still has one bin.
    const int64_t count = total / step + 1;
    m_bins.resize(size_t(count));
    double peak = 0.0;
    for (int64_t b = 0; b < count; ++b) {
        const int64_t first = b * step, end = std::min(total, first + step + 1);
        Bin& bin = m_bins[size_t(b)];
        if (first >= end) {
            // A minimum above the maximum marks an empty bin.
            bin = {32767, int16_t(isFloat ? -32767 : -32768)};
            continue;
        }
        if (isFloat) {
            const float* d = sample.floatData();
            float lo = 1.0f, hi = -1.0f;
            for (int64_t i = first; i < end; ++i) {
                const float v = std::isfinite(d[i]) ? d[i] : 0.0f;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            peak = std::max({peak, double(std::fabs(lo)), double(std::fabs(hi))});
            // Limited before the cast, since converting a float beyond the int16_t range is
            // undefined.
            bin.min = lo <= -1.0f ? int16_t(-32767) : int16_t(lo * 32767.0f);
            bin.max = hi >= 1.0f ? int16_t(32767) : int16_t(hi * 32767.0f);
        } else {
            const int16_t* d = sample.int16Data();
            int16_t lo = 32767, hi = -32768;
            for (int64_t i = first; i < end; ++i) {
                lo = std::min(lo, d[i]);
                hi = std::max(hi, d[i]);
            }
            peak = std::max({peak, std::fabs(double(lo)) / 32768.0, std::fabs(double(hi)) / 32768.0});
            bin = {lo, hi};
        }
    }
    m_peak = float(std::max(peak, 0.001));
    // A peak of 0.25 gives a scale of 2; silence falls to the 0.001 floor and gives about 31.6.
    m_scale = float(1.0 / std::sqrt(double(m_peak)));
    for (Bin& bin : m_bins) {
        bin.min = clamp16(std::trunc(double(bin.min) * m_scale));
        bin.max = clamp16(std::trunc(double(bin.max) * m_scale));
    }
}

const WaveformOverview* WaveformOverview::of(Sample* sample)
{
    if (!sample)
        return nullptr;
    if (auto* found = dynamic_cast<const WaveformOverview*>(sample->findMetadata(Tag)))
        return found;
    // The sample's chain owns the new record, and the old head becomes its next.
    auto* made = new WaveformOverview(*sample, sample->metadata);
    sample->metadata = made;
    return made;
}
