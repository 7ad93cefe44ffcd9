// The pumper's tempo-grid envelope and the exciter, driven with a transport and a signal.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/Enhancer.h"
#include "dsp/units/effects/Pumper.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// Renders blocks of 64 at a constant input of 1 with the transport running from beat 0,
// and returns the frames at which the gain fell below 0.9 after having recovered.
std::vector<int> triggers(wzDSP& unit, Stream& stream, int frames)
{
    std::vector<int> at;
    Render r(64);
    bool recovered = true;
    for (int b = 0; b * 64 < frames; ++b) {
        stream.info.setBeatPosition(static_cast<double>(b * 64) * stream.info.beatsPerSample());
        r.left.assign(64, 1.0f);
        r.right.assign(64, 1.0f);
        r.run(unit, 64);
        for (int i = 0; i < 64; ++i) {
            if (recovered && r.left[i] < 0.9f) {
                at.push_back(b * 64 + i);
                recovered = false;
            } else if (r.left[i] > 0.99f) {
                recovered = true;
            }
        }
    }
    return at;
}

} // namespace

TEST(Pumper, GridTriggersFollowTheSpeed)
{
    struct Case
    {
        int speed;
        double beats;
    } cases[] = {{0, 4.0}, {3, 1.0}, {4, 2.0 / 3.0}};
    for (const Case& c : cases) {
        Stream stream(48000.0f, 64, 120.0);
        stream.info.setBeatsPerSample(120.0 / 60.0 / 48000.0);
        stream.info.setSamplesPerBeat(24000.0);
        Unit unit = make("Pumper", &stream.info);
        set(*unit, "Speed", entry(*unit, "Speed", c.speed));
        set(*unit, "ReleaseTime", 0.1f); // recovered before the next grid point
        unit->setStreamInfo(&stream.info);
        const std::vector<int> at = triggers(*unit, stream, 48000 * 9);
        ASSERT_GE(at.size(), 3u) << c.speed;
        for (std::size_t i = 1; i < at.size(); ++i)
            EXPECT_NEAR(at[i] - at[i - 1], c.beats * 24000.0, 2.0) << c.speed;
    }
}

// Each grid trigger ducks at its beat: the gain starts to fall within a millisecond of the beat,
// not once the position has left the grid point's first hundredth of a beat.
TEST(Pumper, EachBeatDucksOnTheBeat)
{
    for (double bpm : {120.0, 60.0}) {
        SCOPED_TRACE(bpm);
        const double samplesPerBeat = 48000.0 * 60.0 / bpm;
        Stream stream(48000.0f, 64, bpm);
        stream.info.setBeatsPerSample(bpm / 60.0 / 48000.0);
        stream.info.setSamplesPerBeat(samplesPerBeat);
        Unit unit = make("Pumper", &stream.info);
        set(*unit, "ReleaseTime", 0.1f);
        unit->setStreamInfo(&stream.info);
        const std::vector<int> at = triggers(*unit, stream, int(samplesPerBeat * 5.5));
        ASSERT_EQ(at.size(), 6u);
        for (std::size_t beat = 0; beat < at.size(); ++beat)
            EXPECT_NEAR(at[beat], double(beat) * samplesPerBeat, 48.0) << "beat " << beat;
    }
}

TEST(Pumper, ManualTriggerIsMomentaryAndRetriggerNeverRaisesTheGain)
{
    Stream stream(48000.0f, 64, 120.0);
    Unit unit = make("Pumper", &stream.info);
    set(*unit, "AutoOn", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* pumper = as<Pumper>(unit);
    Render r(48000);
    r.left.assign(48000, 1.0f);
    r.right.assign(48000, 1.0f);
    r.run(*unit, 64);
    EXPECT_EQ(r.left[47999], 1.0f); // no trigger without the grid or the button

    set(*unit, "Trigger", 1.0f);
    EXPECT_EQ(unit->getParameterValue(8), 0.0f);
    // Into the release, then a second press: the gain may step down, never up.
    Render block(64);
    float low = 1.0f;
    for (int b = 0; b < 200; ++b) {
        block.left.assign(64, 1.0f);
        block.right.assign(64, 1.0f);
        block.run(*unit, 64);
        low = std::min(low, pumper->gain());
        if (pumper->stage() == 2 && pumper->gain() > low + 0.3f)
            break;
    }
    ASSERT_EQ(pumper->stage(), 2);
    const float before = pumper->gain();
    set(*unit, "Trigger", 1.0f);
    block.left.assign(64, 1.0f);
    block.right.assign(64, 1.0f);
    block.run(*unit, 1, 0, 1);
    EXPECT_LE(block.left[0], before + 1e-6f);
    // The display's chunks: the change counter and the time since the trigger.
    int size = 0;
    const void* p = unit->getChunk(11, size);
    ASSERT_EQ(size, 4);
    EXPECT_LT(*static_cast<const float*>(p), 0.01f);
    const int changes = *static_cast<const int*>(unit->getChunk(10, size));
    set(*unit, "Depth", 0.5f);
    EXPECT_EQ(*static_cast<const int*>(unit->getChunk(10, size)), changes + 1);
    unit->getChunk(12, size);
    EXPECT_EQ(size, 0);
}

TEST(Enhancer, NeutralSettingsPassAndHarmPhaseFlipsOnlyTheHarmonics)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("Enhancer", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render r(4800);
    for (int i = 0; i < 4800; ++i)
        r.left[i] = r.right[i] = 0.5f * std::sin(static_cast<float>(i) * 0.2f);
    const Render in = r;
    r.run(*unit, 64);
    for (int i = 2000; i < 4800; i += 37)
        EXPECT_NEAR(r.left[i], in.left[i], 1e-6f);

    // Harmonics only: the added component inverts with the phase switch.
    set(*unit, "Harmonics", 1.0f);
    unit->setStreamInfo(&stream.info);
    Render plus = in;
    plus.run(*unit, 64);
    set(*unit, "HarmPhase", 1.0f);
    unit->setStreamInfo(&stream.info);
    Render minus = in;
    minus.run(*unit, 64);
    float added = 0.0f;
    for (int i = 2000; i < 4800; ++i) {
        const float a = plus.left[i] - in.left[i];
        const float b = minus.left[i] - in.left[i];
        EXPECT_NEAR(a, -b, 1e-4f);
        added = std::max(added, std::fabs(a));
    }
    EXPECT_GT(added, 0.01f);

    // Output at its minimum silences the unit.
    set(*unit, "Output", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render quiet = in;
    quiet.run(*unit, 64);
    EXPECT_EQ(quiet.left[3000], 0.0f);
}
