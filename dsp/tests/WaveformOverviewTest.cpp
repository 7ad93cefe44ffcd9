// A sample's overview for the pad displays: bins of 40 frames, scaled by the sample's peak,
// made once and kept with the sample.

#include "content/WaveformOverview.h"
#include "content/X7ContentItem.h"

#include <gtest/gtest.h>

#include <cstring>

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
