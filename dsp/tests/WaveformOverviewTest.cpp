// The waveform overview of samples as the content loader hands them over.

#include "content/WaveformOverview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<Sample> floatSample(int frames, int channels, float amplitude)
{
    auto s = std::make_unique<Sample>("overview.wav");
    const size_t values = size_t(frames) * size_t(channels);
    auto* bytes = new uint8_t[values * 4];
    auto* f = reinterpret_cast<float*>(bytes);
    for (size_t i = 0; i < values; ++i)
        f[i] = amplitude * float(std::sin(0.01 * double(i / size_t(channels))));
    s->setData(bytes, int32_t(values * 4));
    s->channels = int8_t(channels);
    s->bitDepth = 32;
    s->frames = frames;
    return s;
}

} // namespace

TEST(WaveformOverview, BinsAndScaleFollowTheSample)
{
    auto stereo = floatSample(44100, 2, 1.0f);
    WaveformOverview one(*stereo, nullptr);
    EXPECT_EQ(one.bins().size(), 1103u);
    EXPECT_NEAR(one.scale(), 1.0f, 1e-3f);
    EXPECT_EQ(one.tag, WaveformOverview::Tag);

    // A quiet sample is shown larger: peak 0.25, scale 2.
    auto quiet = floatSample(4000, 1, 0.25f);
    WaveformOverview two(*quiet, nullptr);
    EXPECT_NEAR(two.scale(), 2.0f, 1e-3f);
    int16_t top = 0;
    for (const auto& b : two.bins())
        top = std::max(top, b.max);
    EXPECT_NEAR(top, 2 * int(0.25f * 32767), 4);

    // A sample claiming more frames than its data holds is read only as far as the data goes.
    auto short_ = floatSample(100, 1, 0.5f);
    short_->frames = 100000;
    WaveformOverview three(*short_, nullptr);
    EXPECT_EQ(three.bins().size(), 3u);
}
