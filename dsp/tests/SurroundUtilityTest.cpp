// The six-channel utilities on an eight-channel block, with the layout bits of the flags.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/SurroundPanner.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace effects;

namespace {

constexpr int SurroundPair = 0x100000;
constexpr int Centre = 0x200000;
constexpr int Lfe = 0x400000;
constexpr int ExtraPair = 0x800000;
constexpr int SixChannels = SurroundPair | Centre | Lfe;

struct Block
{
    std::vector<float> data[8];
    float* ch[8];
    int flags = 0;
    explicit Block(int frames)
    {
        for (int c = 0; c < 8; ++c) {
            data[c].assign(frames, 0.0f);
            ch[c] = data[c].data();
        }
    }
    void constant(const float (&v)[6])
    {
        for (int c = 0; c < 6; ++c)
            data[c].assign(data[c].size(), v[c]);
    }
    void run(wzDSP& unit, int extra = 0)
    {
        flags = (flags & ~wzDSP::InputSilent) | extra;
        unit.process(ch, ch, static_cast<int>(data[0].size()), &flags, 0);
    }
};

} // namespace

TEST(SurroundDownmix, DefaultsFoldSixChannelsIntoStereoAndClearTheLayout)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("SurroundDownmix", &stream.info);
    unit->setStreamInfo(&stream.info);
    Block b(64);
    const float in[6] = {0.1f, 0.2f, 0.3f, 0.05f, 0.4f, 0.5f};
    b.constant(in);
    b.flags = SixChannels;
    b.run(*unit);
    const float c = 0.708f * 0.708f * 0.4f, e = 0.316f * 0.316f * 0.5f;
    EXPECT_NEAR(b.data[0][10], 0.1f + 0.3f + c + e, 1e-6f);
    EXPECT_NEAR(b.data[1][10], 0.2f + 0.05f + c + e, 1e-6f);
    EXPECT_NEAR(0.708f * 0.708f, 0.501f, 1e-3f);
    EXPECT_NEAR(0.316f * 0.316f, 0.0999f, 1e-4f);
    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ(b.data[ch][63], 0.0f) << ch;
    EXPECT_EQ(b.flags & SixChannels, 0);

    // All switches off: six channels pass at their levels and the layout stays.
    for (const char* p : {"DownmixLsRs", "DownmixC", "DownmixLFE"})
        set(*unit, p, 0.0f);
    unit->setStreamInfo(&stream.info); // no ramp for the check
    b.constant(in);
    b.flags = SixChannels;
    b.run(*unit);
    EXPECT_NEAR(b.data[0][5], 0.1f, 1e-6f);
    EXPECT_NEAR(b.data[3][5], 0.05f, 1e-6f);
    EXPECT_NEAR(b.data[4][5], c, 1e-6f);
    EXPECT_NEAR(b.data[5][5], e, 1e-6f);
    EXPECT_EQ(b.flags & SixChannels, SixChannels);

    // Front width 0 %: each front output is the mean of L and R.
    set(*unit, "WidthLR", 0.0f);
    unit->setStreamInfo(&stream.info);
    b.constant(in);
    b.run(*unit);
    EXPECT_NEAR(b.data[0][5], 0.15f, 1e-6f);
    EXPECT_NEAR(b.data[1][5], 0.15f, 1e-6f);
}

TEST(ChannelRouter, RoutesInPlaceAndRewritesPresenceBits)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("ChannelRouter", &stream.info);
    unit->setStreamInfo(&stream.info);
    const float in[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    struct Case
    {
        int outL, outR, outC;
        int flagsIn;
        float expect0, expect1, expect4;
        int flagsOut;
    } cases[] = {
        {2, 1, 5, SixChannels, 2.0f, 1.0f, 5.0f, SixChannels},             // L/R swapped
        {1, 2, 6, 0, 1.0f, 2.0f, 6.0f, SurroundPair * 0},                  // LFE absent: C not present
        {0, 2, 5, SixChannels | ExtraPair, 0.0f, 2.0f, 5.0f, SixChannels}, // "Off" is silence
    };
    for (const Case& t : cases) {
        set(*unit, "OutL", entry(*unit, "OutL", t.outL));
        set(*unit, "OutR", entry(*unit, "OutR", t.outR));
        set(*unit, "OutC", entry(*unit, "OutC", t.outC));
        Block b(16);
        b.constant(in);
        b.flags = t.flagsIn;
        b.run(*unit);
        EXPECT_EQ(b.data[0][3], t.expect0);
        EXPECT_EQ(b.data[1][3], t.expect1);
        EXPECT_EQ(b.data[4][3], t.expect4);
        // Ls/Rs keep their own sources; without the surround group they are not present.
        const int expected = t.flagsOut | (t.flagsIn & SurroundPair);
        EXPECT_EQ(b.flags & (SixChannels | ExtraPair), expected) << t.outC;
    }

    // Silent input: output-silent at once, no tail.
    Block s(16);
    s.run(*unit, wzDSP::InputSilent);
    EXPECT_TRUE(s.flags & wzDSP::OutputSilent);
}

TEST(SurroundTester, StepsThroughTheChannelsOneSecondEach)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("SurroundTester", &stream.info);
    unit->setStreamInfo(&stream.info);
    const int frames = 48000 * 10;
    std::vector<std::vector<float>> out(8, std::vector<float>(frames, 0.0f));
    float* ch[8];
    int flags = 0;
    for (int at = 0; at < frames; at += 128) {
        for (int c = 0; c < 8; ++c)
            ch[c] = out[c].data();
        flags = wzDSP::InputSilent | wzDSP::OutputSilent;
        unit->process(ch, ch, 128, &flags, at);
        EXPECT_FALSE(flags & wzDSP::OutputSilent);
        EXPECT_EQ(flags & 0xF00000, 0xF00000);
    }
    auto sounding = [&](int c, int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += out[c][i] != 0.0f;
        return n;
    };
    // Channel 0 for the first 48000 samples, then channel 1, ...
    EXPECT_GT(sounding(0, 0, 48000), 47000);
    EXPECT_EQ(sounding(0, 48000, 8 * 48000), 0);
    EXPECT_EQ(sounding(1, 0, 48000), 0);
    EXPECT_GT(sounding(7, 7 * 48000, 8 * 48000), 47000);
    // One second of silence on every channel, then channel 0 again.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(sounding(c, 8 * 48000, 9 * 48000), 0) << c;
    EXPECT_GT(sounding(0, 9 * 48000, 10 * 48000), 47000);
    // Pitch: 250 Hz on channel 0 and 2000 Hz on channel 7 (rising zero crossings).
    auto crossings = [&](int c, int from) {
        int n = 0;
        for (int i = from + 1; i < from + 48000; ++i)
            n += out[c][i - 1] < 0.0f && out[c][i] >= 0.0f;
        return n;
    };
    EXPECT_NEAR(crossings(0, 0), 250, 2);
    EXPECT_NEAR(crossings(7, 7 * 48000), 2000, 2);
}

namespace {

struct Observed : wzObserver
{
    int kind2 = 0, index = -1;
    void notify(wzDSP*, int event, int i, float, int, int) override
    {
        if (event == 2) {
            ++kind2;
            index = i;
        }
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

// Input channel k (0..5) carries k + 1, each alone in its own run; returns out[s][k].
std::vector<std::vector<float>> matrix(wzDSP& unit, wzStreamInfo& info)
{
    std::vector<std::vector<float>> m(6, std::vector<float>(6, 0.0f));
    for (int k = 0; k < 6; ++k) {
        unit.setStreamInfo(&info);
        Block b(256);
        b.data[k].assign(256, 1.0f);
        b.run(unit);
        for (int s = 0; s < 6; ++s)
            m[s][k] = b.data[s][255];
    }
    return m;
}

} // namespace

TEST(SurroundPan, DefaultsAreTheIdentityAndRotateMovesEveryInput)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("SurroundPan", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto m = matrix(*unit, stream.info);
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(m[s][k], s == k ? 1.0f : 0.0f, 1e-5f) << s << k;

    // Rotate +20 %: L on C, C on R, R on Rs, Rs on Ls, Ls on L.
    set(*unit, "Rotate", 0.6f);
    m = matrix(*unit, stream.info);
    const int from[5] = {2, 4, 3, 1, 0}; // out L hears Ls, R hears C, Ls hears Rs, Rs hears R, C hears L
    for (int s = 0; s < 5; ++s)
        EXPECT_NEAR(m[s][from[s]], 1.0f, 1e-4f) << s;

    // Master divergence 0: every input reaches every speaker at 0.2.
    set(*unit, "Rotate", 0.5f);
    set(*unit, "MasterDivergence", 0.0f);
    m = matrix(*unit, stream.info);
    EXPECT_NEAR(m[3][0], 0.2f, 1e-5f);
    EXPECT_NEAR(m[4][2], 0.2f, 1e-5f);

    // Centre 0 %: nothing on C, the centre input on L and R at about 0.709.
    set(*unit, "MasterDivergence", 1.0f);
    set(*unit, "Center", 0.0f);
    m = matrix(*unit, stream.info);
    EXPECT_NEAR(m[4][4], 0.0f, 1e-5f);
    EXPECT_NEAR(m[0][4], 0.709f, 2e-3f);
    EXPECT_NEAR(m[1][4], 0.709f, 2e-3f);

    // Sync on: the Rate row's type changes and the observer is told with kind 2.
    auto* seen = new Observed;
    unit->setObserver(seen);
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(seen->kind2, 1);
    EXPECT_EQ(seen->index, 11);
    EXPECT_NE(dynamic_cast<const wzParameterTypeString*>(unit->parameterInfo(11)->type), nullptr);
}

TEST(SurroundPan, SyncedAutoRotationTurnsOncePerBeatAtRateFour)
{
    Stream stream(48000.0f, 64, 120.0);
    stream.info.setBeatsPerSample(2.0 / 48000.0);
    Unit unit = make("SurroundPan", &stream.info);
    unit->setStreamInfo(&stream.info);
    set(*unit, "Auto", 1.0f); // "Right"
    set(*unit, "Sync", 1.0f);
    set(*unit, "Rate", entry(*unit, "Rate", 9)); // "4": one cycle per beat
    auto* pan = as<SurroundPanner>(unit);
    stream.info.setBeatPosition(0.25);
    Block b(64);
    b.run(*unit);
    EXPECT_NEAR(pan->phaseIncrement(), 69.0f * 2.0f * 2.0f / 48000.0f, 1e-7f);
    const float quarter = pan->rotationPhase();
    stream.info.setBeatPosition(1.25);
    b.run(*unit);
    EXPECT_NEAR(pan->rotationPhase(), quarter, 0.01f);
    EXPECT_EQ(b.flags & SixChannels, SixChannels);
}

TEST(StereoSurroundPan, AddsToTheSurroundChannelsItDoesNotOwn)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("StereoSurroundPan", &stream.info);
    unit->setStreamInfo(&stream.info);
    Block quiet(256);
    const float bed[6] = {0.0f, 0.0f, 0.3f, 0.4f, 0.5f, 0.6f};
    quiet.constant(bed);
    quiet.run(*unit);
    EXPECT_NEAR(quiet.data[2][255], 0.3f, 1e-6f);
    EXPECT_NEAR(quiet.data[4][255], 0.5f, 1e-6f);
    EXPECT_NEAR(quiet.data[5][255], 0.6f, 1e-6f);

    // Width 100 %, centred: the left input stays on the left side, split front and rear.
    set(*unit, "InputWidth", 1.0f);
    auto m = matrix(*unit, stream.info);
    EXPECT_GT(m[0][0], m[1][0]);
    EXPECT_GT(m[1][1], m[0][1]);
    EXPECT_GT(m[2][0], 0.1f);
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(std::isfinite(m[s][k]));
}
