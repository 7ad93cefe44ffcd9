// The five-channel reverb driven as a patch drives it: parameters by name, five channel
// buffers in the order L, R, Ls, Rs, C rendered in place block by block.

#include "dsp/tests/EffectDriver.h"

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/effects/SurroundReverb.h"
#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/units/effects/reverb/StereoReverbCore.h"
#include "dsp/units/effects/reverb/SurroundReverbCore.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace effects;

namespace {

constexpr int kL = 0, kR = 1, kLs = 2, kRs = 3, kC = 4;

// Owns five equally long channel buffers that start at zero. The flags persist between calls to
// run(), so a test can render in several steps and see what the unit reported last.
struct Surround
{
    explicit Surround(int frames) : channels(5, std::vector<float>(static_cast<std::size_t>(frames), 0.0f)) {}
    // Renders the whole length in place. The channel pointers stay at the start of the buffers and
    // the progress is passed as the last argument. The final call gets the remainder: 22050 frames
    // in blocks of 256 make 86 full blocks and one of 34.
    void run(wzDSP& unit, int block, int extraFlags = 0)
    {
        float* p[5];
        for (int c = 0; c < 5; ++c)
            p[c] = channels[c].data();
        const int frames = static_cast<int>(channels[0].size());
        for (int done = 0; done < frames; done += block) {
            // InputSilent is decided afresh for each block by extraFlags. The other bits go back
            // in as the previous block left them.
            flags = (flags & ~wzDSP::InputSilent) | extraFlags;
            unit.process(p, p, std::min(block, frames - done), &flags, done);
        }
    }
    std::vector<std::vector<float>> channels;
    int flags = 0;
};

// Sets the parameters before the stream info, so the unit starts with them in place. A set() on
// the returned unit is then a change to a prepared reverb, which the type change test needs in
// order to see a fade.
Unit reverbAt(Stream& stream, std::initializer_list<std::pair<const char*, float>> values)
{
    Unit unit = make("SurroundReverb");
    for (const auto& v : values)
        set(*unit, v.first, v.second);
    unit->setStreamInfo(&stream.info);
    return unit;
}

// Index of the first sample whose magnitude is strictly above the threshold, or -1 if there is
// none, which no expected arrival time can equal.
int onset(const std::vector<float>& s, float threshold)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(SurroundReverb, PublishesEightOfSeventeenAndTheHiddenRowsAct)
{
    Stream stream(48000.0f);
    Unit unit = reverbAt(stream, {});
    // The published rows come first in the table, so indices 0 to 7 name them. Hidden rows are
    // still reachable through findParameter().
    EXPECT_EQ(unit->parameterCount(false), 8);
    EXPECT_EQ(unit->parameterCount(true), 17);
    const char* published[] = {"PreDelay",  "ERGain",     "RoomSize", "RTimeMain",
                               "RTimeHigh", "RTFreqHigh", "HighCut",  "Mix"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(unit->parameterInfo(i)->name, published[i]);
    // The hidden type list is checked through its text: entry 15 is the highest type that has a
    // reflection preset.
    const wzParameterDescription* type = unit->parameterInfo(unit->findParameter("ERType", 0));
    ASSERT_NE(type, nullptr);
    char text[64] = {};
    type->type->toText(text, entry(*unit, "ERType", 15));
    EXPECT_STREQ(text, "Small Church");

    auto* reverb = as<SurroundReverb>(unit);
    struct Spread
    {
        // Weights for a channel's own input, each of its two ring neighbours, and the sum of all
        // five. In each row own + 2 x neighbours + 5 x common is 1, for example 0.5 + 2 x 0.25 at
        // width 0.75.
        float x, own, neighbours, common;
    } spreads[] = {{0.0f, 0.0f, 0.0f, 0.2f},
                   {0.25f, 0.5f, 0.0f, 0.1f},
                   {0.5f, 1.0f, 0.0f, 0.0f},
                   {0.75f, 0.5f, 0.25f, 0.0f},
                   {1.0f, 0.0f, 0.5f, 0.0f}};
    for (const Spread& s : spreads) {
        set(*unit, "InWidth", s.x);
        EXPECT_FLOAT_EQ(reverb->spreadOwn(), s.own) << s.x;
        EXPECT_FLOAT_EQ(reverb->spreadNeighbours(), s.neighbours) << s.x;
        EXPECT_FLOAT_EQ(reverb->spreadCommon(), s.common) << s.x;
    }
    set(*unit, "OutWidth", 0.5f);
    // The expected values are rounded to four decimals, hence an absolute tolerance instead of the
    // float comparison used for the spread.
    EXPECT_NEAR(reverb->widthLevel(), 1.0602f, 1e-4f);
    EXPECT_NEAR(reverb->widthE(), 0.8716f, 1e-4f);
    EXPECT_NEAR(reverb->widthD(), 0.0013f, 1e-4f);
    set(*unit, "OutWidth", 1.0f);
    EXPECT_NEAR(reverb->widthLevel(), 0.7079f, 1e-4f);
}

TEST(SurroundReverb, OnlyTheCalmDownMessageIsTaken)
{
    Stream stream(48000.0f);
    Unit unit = reverbAt(stream, {{"RTimeMain", 1.0f}, {"RTimeLow", 0.9f}, {"Mix", 0.3f}});
    auto* reverb = as<SurroundReverb>(unit);
    EXPECT_FLOAT_EQ(reverb->diffuser().decay().main, 0.7f);
    // A tag the unit does not take must return false and leave the parameters alone, which the Mix
    // check confirms for both tags.
    EXPECT_FALSE(unit->setChunk(x7Tag("PTCC"), nullptr, 0));
    EXPECT_FALSE(unit->setChunk(x7Tag("rset"), nullptr, 0));
    EXPECT_FLOAT_EQ(unit->getParameterValue(unit->findParameter("Mix", 0)), 0.3f)
        << "'PTCC' does not go fully wet";
    // The message needs no data. It scales the main decay from 0.7 to 0.49. The expected low band
    // comes from a split with 0.5 in its other two arguments, so the 0.9 stored for RTimeLow plays
    // no part in it.
    EXPECT_TRUE(unit->setChunk(x7Tag("X7zz"), nullptr, 0));
    EXPECT_FLOAT_EQ(reverb->diffuser().decay().main, 0.7f * 0.7f);
    EXPECT_FLOAT_EQ(reverb->diffuser().decay().low, reverb::decaySplit(0.7f, 0.5f, 0.5f).low);
    EXPECT_FLOAT_EQ(unit->getParameterValue(unit->findParameter("RTimeMain", 0)), 1.0f)
        << "the stored value stays";
    set(*unit, "RTimeMain", 1.0f);
    // The parameter already read 1.0, so a set to the same value must still be applied for the
    // decay to return from 0.49 to 0.7.
    EXPECT_FLOAT_EQ(reverb->diffuser().decay().main, 0.7f) << "setting the decay lifts the limit";
}

TEST(SurroundReverb, ReflectionPresetsAsData)
{
    // Two rows as the presets were voiced, with the gains as applied.
    float times[8], gains[8];
    // Types run from 1 to 15 and lines from 0 to 4. Each row fills eight times in seconds and
    // eight gains, so both arrays need room for eight.
    ASSERT_TRUE(SurroundReverbCore::preset(1, 0, times, gains));
    EXPECT_FLOAT_EQ(times[0], 8.271f / 1000.0f);
    EXPECT_FLOAT_EQ(gains[0], 0.939279f);
    EXPECT_FLOAT_EQ(gains[7], -0.209788f);
    ASSERT_TRUE(SurroundReverbCore::preset(13, 4, times, gains));
    EXPECT_FLOAT_EQ(times[7], 108.104f / 1000.0f);
    EXPECT_FLOAT_EQ(gains[7], -0.712988f);
    EXPECT_FALSE(SurroundReverbCore::preset(0, 0, times, gains));
    EXPECT_FALSE(SurroundReverbCore::preset(16, 0, times, gains));
    EXPECT_FALSE(SurroundReverbCore::preset(1, 5, times, gains));

    // Every row: inside the voiced ranges, in time order.
    for (int type = 1; type <= 15; ++type) {
        for (int line = 0; line < 5; ++line) {
            ASSERT_TRUE(SurroundReverbCore::preset(type, line, times, gains));
            for (int k = 0; k < 8; ++k) {
                // The factors 0.9999 and 1.0001 widen the time limits slightly, so the rows that
                // sit on a limit do not fail through float rounding.
                EXPECT_GE(times[k], 7.833f / 1000.0f * 0.9999f) << type << "/" << line;
                EXPECT_LE(times[k], 109.771f / 1000.0f * 1.0001f) << type << "/" << line;
                EXPECT_GE(gains[k], -0.754f) << type << "/" << line;
                EXPECT_LE(gains[k], 1.388f) << type << "/" << line;
                if (k > 0)
                    EXPECT_GT(times[k], times[k - 1]) << type << "/" << line << " tap " << k;
            }
        }
    }

    // The rows that share their tap times with the stereo rooms.
    struct Shared
    {
        // The type number is the same in both cores, and only the tap times are compared. The
        // stereo gains are fetched because preset() fills both arrays.
        int type, line, stereoLine;
    } shared[] = {{4, 0, 0}, {4, 1, 1}, {11, 0, 0}, {11, 1, 1}, {9, 0, 0}, {12, 0, 0}};
    for (const Shared& s : shared) {
        float st[8], sg[8];
        ASSERT_TRUE(StereoReverbCore::preset(s.type, s.stereoLine, st, sg));
        SurroundReverbCore::preset(s.type, s.line, times, gains);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(times[k], st[k]) << s.type << "/" << s.line;
    }

    // Applied to the lines: the reflection-time rule with the section's rate and spread.
    Stream stream(48000.0f);
    // The type starts at 0 and is then set to 13. The second setStreamInfo() puts the new preset
    // on the lines at once. Without it the change would wait for a fade, which advances only while
    // blocks are rendered.
    Unit unit = reverbAt(stream, {{"ERType", 0.0f}, {"PreDelay", 0.5f}, {"ERSpread", 0.5f}});
    set(*unit, "ERType", entry(*unit, "ERType", 13));
    unit->setStreamInfo(&stream.info);
    const SurroundReverbCore& core = as<SurroundReverb>(unit)->core();
    // The pre-delay follows the square of its parameter: 0.5 gives a quarter of 0.249 s, about
    // 2988 samples at 48 kHz.
    const int base = static_cast<int>(48000.0f * 0.249f * 0.25f);
    for (int line = 0; line < 5; ++line) {
        SurroundReverbCore::preset(13, line, times, gains);
        for (int k = 0; k < 8; ++k) {
            // Positions are numbered one higher than gains: tap k is read at position k + 1 but
            // weighted by gain k.
            EXPECT_EQ(core.line(line).position(k + 1),
                      base + reverb::reflectionOffset(48000.0f, times[k], 0.5f));
            EXPECT_FLOAT_EQ(core.line(line).gain(k), gains[k]);
        }
    }
}

TEST(SurroundReverb, CentreReflectionsArriveAfterThePreDelayAtTheSectionRate)
{
    // Reflections only, fully wet: the centre hears its own line's first tap, never widened.
    struct Case
    {
        float rate;
        int type;
    } cases[] = {{48000.0f, 1}, {48000.0f, 13}, {44100.0f, 1}, {22050.0f, 13}};
    for (const Case& c : cases) {
        Stream stream(c.rate, 256);
        Unit unit = make("SurroundReverb");
        set(*unit, "ERType", entry(*unit, "ERType", c.type));
        // The first pair is spelled out so the element type of the list can be deduced. The braced
        // entries after it convert to that type.
        for (auto v : {std::make_pair("ERGain", 0.0f), {"Mix", 1.0f}, {"PreDelay", 0.4f}, {"HighCut", 1.0f}})
            set(*unit, v.first, v.second);
        unit->setStreamInfo(&stream.info);
        Surround s(16384);
        s.channels[kL][0] = 1.0f;
        s.run(*unit, 256);
        EXPECT_EQ(s.flags & (X7Effect::SurroundPairLayout | X7Effect::CentreLayout),
                  X7Effect::SurroundPairLayout | X7Effect::CentreLayout);
        // The section runs at no less than 32 kHz in its delay sums. At 22050 Hz the pre-delay is
        // therefore 1274 samples, where the stream's own rate would give 878.
        const float r = c.rate < 32000.0f ? 32000.0f : c.rate;
        float times[8], gains[8];
        SurroundReverbCore::preset(c.type, 2, times, gains);
        const int expected =
            static_cast<int>(r * 0.249f * 0.16f) + reverb::reflectionOffset(r, times[0], 1.0f);
        EXPECT_EQ(onset(s.channels[kC], 1e-4f), expected) << c.rate << " type " << c.type;
        // The input's own sample: nothing of the dry signal is left at Mix 1.
        EXPECT_LT(std::fabs(s.channels[kL][0]), 1e-6f);
        for (int ch : {kL, kR, kLs, kRs, kC})
            for (float v : s.channels[ch])
                ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(SurroundReverb, InputSpreadFollowsTheRingOfNeighbours)
{
    // The centre's first reflection scales with the centre's feed: 0.5 x' + 0.5 (sum of x'),
    // x' the spread input. Per Input Width, the feed for an impulse in each channel relative to
    // one in the centre.
    struct Case
    {
        // At width 1 an impulse in L reaches the centre's x' at 0.5 and the sum at 1, so the feed
        // is 0.25 + 0.5 = 0.75. An impulse in C gives only the sum's 0.5, hence the ratio 1.5.
        float width;
        float relative[5]; // impulse in L, R, Ls, Rs, C
    } cases[] = {
        {0.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}}, // every feed 0.6 x the sum
        {0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f}}, // half its own plus half the sum
        {1.0f, {1.5f, 1.5f, 1.0f, 1.0f, 1.0f}}, // L and R are the centre's neighbours
    };
    Stream stream(48000.0f, 256);
    float times[8], gains[8];
    SurroundReverbCore::preset(1, 2, times, gains);
    // No pre-delay is added because PreDelay stays at its default here. The index must stay below
    // the 1024 frames rendered further down.
    const int first = reverb::reflectionOffset(48000.0f, times[0], 1.0f);
    for (const Case& c : cases) {
        float heard[5];
        for (int ch = 0; ch < 5; ++ch) {
            // A fresh unit for each impulse keeps the tail of the previous one out of the
            // measurement.
            Unit unit = make("SurroundReverb");
            set(*unit, "ERType", entry(*unit, "ERType", 1));
            for (auto v : {std::make_pair("ERGain", 0.0f), {"Mix", 1.0f}, {"InWidth", c.width}})
                set(*unit, v.first, v.second);
            unit->setStreamInfo(&stream.info);
            Surround s(1024);
            s.channels[ch][0] = 1.0f;
            s.run(*unit, 256);
            heard[ch] = s.channels[kC][first];
        }
        // Guards the division below, and also shows that a reflection really sits at the computed
        // index.
        ASSERT_GT(std::fabs(heard[kC]), 1e-3f);
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_NEAR(heard[ch] / heard[kC], c.relative[ch], 1e-4f)
                << "width " << c.width << " channel " << ch;
    }
}

TEST(SurroundReverb, TypeChangeFadesTheReflectionsOutSwitchesAndFadesBackIn)
{
    Stream stream(48000.0f);
    Unit unit = reverbAt(stream, {{"ERType", 0.0f}});
    set(*unit, "ERType", entry(*unit, "ERType", 1));
    auto* reverb = as<SurroundReverb>(unit);
    // A reference, so the later checks read the guard's state as it is after rendering.
    const X7GuardedSwitch& guard = reverb->core().guard();
    Surround s(128);
    for (auto& ch : s.channels)
        std::fill(ch.begin(), ch.end(), 0.1f);
    s.run(*unit, 128);
    EXPECT_TRUE(guard.fading()) << "the change is noticed after the block";
    EXPECT_FALSE(reverb->core().line(2).active()) << "not switched while it fades out";
    int blocks = 0;
    // The limit of 40 blocks makes a switch that never happens fail the range check instead of
    // looping forever.
    while (!reverb->core().line(2).active() && blocks < 40) {
        s.run(*unit, 128);
        ++blocks;
    }
    // About 20 ms of fade at 48 kHz: eight blocks of 128.
    EXPECT_GE(blocks, 6);
    EXPECT_LE(blocks, 10);
    EXPECT_TRUE(reverb->core().tapsActive());
}

TEST(SurroundReverb, ExtremesStayFiniteAndOverlongBlocksAreSilent)
{
    for (float rate : {22050.0f, 48000.0f, 96000.0f}) {
        for (float x : {0.0f, 1.0f}) {
            Stream stream(rate, 256);
            Unit unit = make("SurroundReverb");
            // Covers the hidden rows as well, all at the same end of their range.
            for (int i = 0; i < unit->parameterCount(true); ++i)
                unit->setParameterValue(i, x);
            unit->setStreamInfo(&stream.info);
            Surround s(static_cast<int>(rate));
            // Repeatable noise between -1.0 and 0.99, different for each channel. It fills only
            // the first 4096 frames of one second, so the rest shows whether the feedback dies
            // down or grows.
            for (int ch = 0; ch < 5; ++ch)
                for (std::size_t i = 0; i < 4096; ++i)
                    s.channels[ch][i] = ((i * (ch + 3) * 7919) % 200) / 100.0f - 1.0f;
            s.run(*unit, 256);
            for (int ch = 0; ch < 5; ++ch)
                for (float v : s.channels[ch]) {
                    ASSERT_TRUE(std::isfinite(v)) << rate << " " << x;
                    ASSERT_LT(std::fabs(v), 50.0f) << rate << " " << x;
                }
        }
    }
    // Declares a maximum of 64 frames and then renders 128 at once. The buffers hold 0.5
    // beforehand, so a zero at index 100 proves the output was cleared and not merely left alone.
    Stream stream(48000.0f, 64);
    Unit unit = reverbAt(stream, {});
    Surround s(128);
    for (auto& ch : s.channels)
        std::fill(ch.begin(), ch.end(), 0.5f);
    s.run(*unit, 128);
    for (auto& ch : s.channels)
        EXPECT_EQ(ch[100], 0.0f) << "a block past the declared maximum is silence, not an overrun";
}

TEST(SurroundReverb, SilentInputRunsWhileTheTailIsAudibleThenSkips)
{
    Stream stream(48000.0f);
    Unit unit = reverbAt(stream, {{"Mix", 1.0f}, {"RTimeMain", 0.9f}});
    Surround s(128);
    s.channels[kL][0] = 1.0f;
    s.run(*unit, 128);
    int blocks = 0;
    // The block that reports OutputSilent is not counted, because && stops before the increment.
    // The count reaches 20000 only if that report never came.
    do {
        // Rendering in place leaves the tail in the buffers, so they are zeroed before each block
        // to match the InputSilent flag.
        for (auto& ch : s.channels)
            std::fill(ch.begin(), ch.end(), 0.0f);
        s.run(*unit, 128, wzDSP::InputSilent);
    } while (!(s.flags & wzDSP::OutputSilent) && ++blocks < 20000);
    // Far past the 200 ms countdown (75 blocks): the audible tail reloaded it.
    EXPECT_GT(blocks, 200);
    EXPECT_LT(blocks, 20000);
    for (auto& ch : s.channels)
        std::fill(ch.begin(), ch.end(), 0.25f);
    // The buffers hold 0.25 although the flag says silent; the value is a marker that any write by
    // the unit would disturb.
    s.run(*unit, 128, wzDSP::InputSilent);
    EXPECT_TRUE(s.flags & wzDSP::OutputSilent);
    EXPECT_EQ(s.channels[kC][0], 0.25f) << "a skipped block is left as it was";
}
