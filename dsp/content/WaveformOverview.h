#pragma once

#include "dsp/content/X7ContentItem.h"

#include <cstdint>
#include <vector>

// A sample's overview for a display ('WfOv' on the sample's records): the minimum and maximum of
// every 40 frames, in 16-bit units, scaled by 1 / sqrt(peak) so that quiet samples still show.
// Built on the control side the first time a unit is asked for it, and kept with the sample.
class WaveformOverview : public Sample::Metadata
{
public:
    static constexpr uint32_t Tag = 0x57664f76; // 'WfOv'
    static constexpr int FramesPerBin = 40;
    struct Bin
    {
        int16_t min, max;
    };

    WaveformOverview(const Sample& sample, Sample::Metadata* next);

    // The record of a sample, made and put at the head of its records on first use; null
    // without a sample.
    static const WaveformOverview* of(Sample* sample);

    const Sample* sample() const { return m_sample; }
    const std::vector<Bin>& bins() const { return m_bins; }
    int binCount() const { return int(m_bins.size()); }
    int16_t minimum(int bin) const { return m_bins[size_t(bin)].min; }
    int16_t maximum(int bin) const { return m_bins[size_t(bin)].max; }
    float peak() const { return m_peak; }
    float scale() const { return m_scale; }

private:
    const Sample* m_sample;
    std::vector<Bin> m_bins;
    float m_peak = 0.0f;
    float m_scale = 1.0f;
};
