#pragma once

#include "content/X7ContentItem.h"

#include <cstdint>
#include <vector>

// The drawn outline of a sample: per bin of 40 frames the smallest and largest value as 16-bit
// numbers, scaled up by 1 / sqrt(peak) so that quiet samples still show. Kept on the sample as
// its 'WfOv' record.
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

    const Sample* sample() const { return m_sample; }
    const std::vector<Bin>& bins() const { return m_bins; }
    float scale() const { return m_scale; }

private:
    const Sample* m_sample;
    std::vector<Bin> m_bins;
    float m_scale = 1.0f;
};
