// The metronome against a running transport: click timing, accents, the output bus and the
// play report.

#include "dsp/units/effects/Metronome.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/FakePatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effects;

namespace {

struct Click
{
    int at;
    float amplitude;
    int halfPeriod;
};

// Renders `frames` with the transport advancing by block, starting at beat `start`; returns
// the clicks found in the left channel (a jump from silence, its first value and the samples
// to its first sign change).
std::vector<Click> run(wzDSP& unit, wzStreamInfo& info, int frames, double start,
                       std::vector<float>* keep = nullptr)
{
    const int block = 128;
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    for (int at = 0; at < frames; at += block) {
        info.setBeatPosition(start + static_cast<double>(at) * info.beatsPerSample());
        float* ch[2] = {l.data(), r.data()};
        int flags = 0;
        unit.process(ch, ch, std::min(block, frames - at), &flags, at);
    }
    std::vector<Click> clicks;
    for (int i = 1; i < frames; ++i) {
        if (std::fabs(l[i]) > 0.05f && std::fabs(l[i - 1]) < 0.5f * std::fabs(l[i]) &&
            (clicks.empty() || i - clicks.back().at > 200)) {
            int k = i;
            while (k < frames && (l[k] > 0.0f) == (l[i] > 0.0f))
                ++k;
            clicks.push_back({i, std::fabs(l[i]), k - i});
        }
    }
    if (keep)
        *keep = l;
    return clicks;
}

} // namespace

TEST(Metronome, ClicksOnEveryBeatWithTheAccentOnTheBar)
{
    Stream stream(48000.0f, 128, 120.0);
    stream.info.setBeatsPerSample(2.0 / 48000.0);
    stream.info.setSamplesPerBeat(24000.0);
    FakePatch patch(128);
    Unit unit = make("Metronome", &patch, &stream.info);
    ASSERT_TRUE(unit);
    set(*unit, "On", 1.0f);
    unit->setStreamInfo(&stream.info);
    const float level = 0.25f; // "Level" 0.5, squared
    // From half a beat before a bar line, so that the first click found is the accent.
    const std::vector<Click> clicks = run(*unit, stream.info, 24000 * 9, 3.5);
    ASSERT_GE(clicks.size(), 8u);
    for (std::size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i].at - clicks[i - 1].at, 24000, 1) << i;
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const bool accent = i % 4 == 0;
        const float decay = std::exp(-std::exp(7.0f - 2.25f) / 48000.0f);
        EXPECT_NEAR(clicks[i].amplitude, (accent ? 1.14f : 0.86f) * level * decay, 1e-3f) << i;
        EXPECT_NEAR(clicks[i].halfPeriod, accent ? 24 : 48, 1) << i;
    }
    // "On" reached the play target once, as one byte.
    ASSERT_EQ(patch.play.told.size(), 1u);
    EXPECT_EQ(patch.play.told[0], 1);
    set(*unit, "On", 0.0f);
    run(*unit, stream.info, 256, 0.0);
    ASSERT_EQ(patch.play.told.size(), 2u);
    EXPECT_EQ(patch.play.told[1], 0);
}

TEST(Metronome, OddHalfBeatBarsClickOnEveryHalfBeat)
{
    Stream stream(48000.0f, 128, 120.0);
    stream.info.setBeatsPerSample(2.0 / 48000.0);
    stream.info.setSamplesPerBeat(24000.0);
    stream.info.setBarLength(2.5);
    Unit unit = make("Metronome", nullptr, &stream.info);
    set(*unit, "On", 1.0f);
    unit->setStreamInfo(&stream.info);
    const std::vector<Click> clicks = run(*unit, stream.info, 24000 * 6, 4.75);
    ASSERT_GE(clicks.size(), 10u);
    for (std::size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i].at - clicks[i - 1].at, 12000, 1);
    int accents = 0;
    for (const Click& c : clicks)
        accents += c.halfPeriod < 36;
    EXPECT_EQ(accents, static_cast<int>((clicks.size() + 4) / 5));
}

TEST(Metronome, QuietLevelsAndOutputBuses)
{
    Stream stream(48000.0f, 128, 120.0);
    stream.info.setBeatsPerSample(2.0 / 48000.0);
    stream.info.setSamplesPerBeat(24000.0);
    FakePatch patch(48000); // bus buffers as long as the run: frames are addressed by offset
    Unit unit = make("Metronome", &patch, &stream.info);
    set(*unit, "On", 1.0f);
    set(*unit, "Level", 0.0f); // -100 dB: nothing rendered, the click reset
    unit->setStreamInfo(&stream.info);
    EXPECT_TRUE(run(*unit, stream.info, 48000, 0.0).empty());
    EXPECT_EQ(as<Metronome>(unit)->clickValue(), 0.0f);

    // "Output Bus" 3: the patch's buffers stay silent, the click goes to bus 2.
    set(*unit, "Level", 0.5f);
    set(*unit, "OutputBus", 3.0f / 16.0f);
    patch.context.asked.clear();
    EXPECT_TRUE(run(*unit, stream.info, 1024, 0.0).empty());
    ASSERT_FALSE(patch.context.asked.empty());
    EXPECT_EQ(patch.context.asked[0].bus, 2);
    EXPECT_EQ(patch.context.asked[0].channels, 2);
    float energy = 0.0f;
    for (float v : patch.context.buses[2][0])
        energy += std::fabs(v);
    EXPECT_GT(energy, 0.0f);
}
