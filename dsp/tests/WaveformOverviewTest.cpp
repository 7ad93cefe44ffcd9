// A sample's overview for the pad displays and the instruments: bins of 40 frames, scaled by
// the sample's peak, made once and kept with the sample, never read past the sample's data.

#include "dsp/content/WaveformOverview.h"
#include "dsp/content/X7ContentItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A float or 16-bit sample of the given frames and channels, every value v.
Sample* makeSample(int frames, int channels, bool isFloat, float v)
{
    auto* s = new Sample("overview.wav");
    s->channels = channels;
    s->frames = frames;
    s->bitDepth = int8_t(isFloat ? 32 : 16);
    const size_t count = size_t(frames) * size_t(channels);
    const size_t bytes = count * (isFloat ? 4 : 2);
    auto* data = new uint8_t[bytes];
    for (size_t i = 0; i < count; ++i) {
        if (isFloat) {
            const float x = i % 2 ? v : -v;
            std::memcpy(data + 4 * i, &x, 4);
        } else {
            const int16_t x = int16_t(i % 2 ? v * 32767.0f : -v * 32767.0f);
            std::memcpy(data + 2 * i, &x, 2);
        }
    }
    s->setData(data, int32_t(bytes));
    return s;
}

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

TEST(WaveformOverview, BinsScaleAndLifetime)
{
    struct Case
    {
        bool isFloat;
        float level;
        int bins;
        float scale;
        int16_t top;
    } cases[] = {
        {true, 1.0f, 44100 * 2 / 80 + 1, 1.0f, 32767},
        {true, 0.25f, 44100 * 2 / 80 + 1, 2.0f, int16_t(int16_t(0.25f * 32767.0f) * 2)},
        {false, 0.25f, 44100 * 2 / 80 + 1, 2.0f, int16_t(int16_t(0.25f * 32767.0f) * 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.isFloat << " " << k.level);
        Sample* s = makeSample(44100, 2, k.isFloat, k.level);
        const WaveformOverview* o = WaveformOverview::of(s);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->binCount(), k.bins);
        EXPECT_NEAR(o->scale(), k.scale, 1e-3);
        EXPECT_NEAR(o->maximum(0), k.top, 2);
        EXPECT_NEAR(o->minimum(0), -k.top, 2);
        // The record is made once and kept on the sample.
        EXPECT_EQ(WaveformOverview::of(s), o);
        EXPECT_EQ(s->findMetadata(WaveformOverview::Tag), o);
        X7ContentItem::release(s);
    }
    EXPECT_EQ(WaveformOverview::of(nullptr), nullptr);
}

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
