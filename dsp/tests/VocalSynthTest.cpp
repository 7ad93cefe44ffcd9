// The talking-voice part driven by notes as a patch drives it: phoneme scheduling checked
// against the applied phonemes and their glide rates, sequence texts parsed, the tract's
// voicing followed through a release.

#include "dsp/units/instruments/VocalSynth.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

int index(const char* name)
{
    return VocalSynth::phonemeIndex(name, int(std::strlen(name)));
}

struct Rig
{
    wzStreamInfo stream;
    VocalSynth voice{nullptr, &stream};
    std::vector<float> left, right;

    explicit Rig(float rate = 44100.0f)
    {
        stream.setSampleRate(rate);
        stream.setBlockSize(512);
        stream.setOutputChannels(2);
        voice.setStreamInfo(&stream);
        render(int(rate * 0.1f)); // the set-up's closing stops
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        uint8_t e[36] = {status, note, velocity};
        voice.midiEvent(e);
    }
    void render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        for (int at = 0; at < frames; at += 512) {
            float* out[2] = {left.data(), right.data()};
            int flags = wzDSP::OutputSilent;
            voice.process(nullptr, out, std::min(512, frames - at), &flags, at);
        }
    }
    // The applied phonemes from the n-th on, as (phoneme, samples after the first, rate).
    std::vector<VocalSynth::Applied> since(int first) const
    {
        std::vector<VocalSynth::Applied> out;
        for (int i = first; i < voice.appliedCount(); ++i)
            out.push_back(voice.applied(i));
        return out;
    }
};

float glide(int ms)
{
    return 1.0f - std::exp(-1.7f / float(ms));
}

} // namespace

TEST(VocalSynth, FirstNotePlaysTheSequenceAndASecondDoesNotRestartIt)
{
    Rig rig;
    const int before = rig.voice.appliedCount();
    const int64_t start = 4410; // the samples rendered so far
    rig.send(0x90, 60, 100);
    rig.render(8820);
    auto a = rig.since(before);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].phoneme, index("l"));
    EXPECT_EQ(a[0].at, start); // at once, no glide
    EXPECT_EQ(a[0].glideRate, 1.0f);
    EXPECT_EQ(a[1].phoneme, index("ah"));
    EXPECT_EQ(a[1].at - a[0].at, 3528); // 80 ms
    EXPECT_FLOAT_EQ(a[1].glideRate, glide(25));

    rig.send(0x90, 64, 100);
    rig.render(8820);
    EXPECT_EQ(rig.voice.appliedCount(), before + 2);

    // A phoneme note: 86 is "a", at velocity 127 in 6 ms.
    rig.send(0x90, 86, 127);
    rig.render(512);
    a = rig.since(before + 2);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].phoneme, index("a"));
    EXPECT_FLOAT_EQ(a[0].glideRate, glide(6));
}

TEST(VocalSynth, ReleasingTheLastNoteStopsTheVoice)
{
    Rig rig;
    rig.send(0x90, 60, 100);
    rig.render(8820);
    EXPECT_NEAR(rig.voice.voicingGain(), 1.0f, 1e-3f);
    rig.send(0x80, 60, 0);
    const int before = rig.voice.appliedCount();
    rig.render(int(44100 * 0.066));
    ASSERT_EQ(rig.voice.appliedCount(), before + 1);
    EXPECT_EQ(rig.voice.applied(before).phoneme, VocalSynth::Stop);
    // A tenth of the way to silence every millisecond: about -60 dB after 66 ms.
    EXPECT_LT(rig.voice.voicingGain(), 1.5e-3f);
    EXPECT_GT(rig.voice.voicingGain(), 0.5e-3f);
}

TEST(VocalSynth, ConsonantAfterAVowelStopsWaitsAndHolds)
{
    Rig rig;
    rig.send(0x90, 60, 100);
    rig.render(8820);
    const int before = rig.voice.appliedCount();
    rig.voice.queuePhoneme(0, 10, index("t"));
    rig.render(8820);
    auto a = rig.since(before);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].phoneme, VocalSynth::Stop);
    EXPECT_FLOAT_EQ(a[0].glideRate, rig.voice.applied(before - 1).glideRate); // a stop keeps the rate
    EXPECT_EQ(a[1].phoneme, index("t"));
    EXPECT_EQ(a[1].at - a[0].at, 2205); // 50 ms
    EXPECT_EQ(a[2].at - a[1].at, 2778); // its own 63 ms hold
}

TEST(VocalSynth, SequenceTextsParse)
{
    struct Case
    {
        const char* text;
        std::vector<std::vector<int>> steps; // {delay, transition, phoneme}, then -1
    } cases[] = {
        {"ah 20 100 ee 20 100", {{0, 20, index("ah")}, {100, 20, index("ee")}}},
        {"ah20 100\tee", {{0, 20, index("ah")}, {100, 25, index("ee")}}}, // ee keeps its old transition
        {"xyz 5 5 STOP", {{0, 5, VocalSynth::Stop}, {5, 25, VocalSynth::Stop}}},
        {"9 1 2", {{0, 1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VocalSynth::Sequence s{};
        s.steps[0] = {0, 10, index("l")};
        s.steps[1] = {80, 25, index("ah")};
        s.steps[2] = {0, 0, -1};
        VocalSynth::parseSequence(c.text, s);
        ASSERT_EQ(s.count(), int(c.steps.size()));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(s.steps[i].delay, c.steps[i][0]) << i;
            EXPECT_EQ(s.steps[i].transition, c.steps[i][1]) << i;
            EXPECT_EQ(s.steps[i].phoneme, c.steps[i][2]) << i;
        }
    }
    // More than 63 phonemes are cut, keeping the closing -1 inside the table.
    std::string longText;
    for (int i = 0; i < 80; ++i)
        longText += "a 1 1 ";
    VocalSynth::Sequence s{};
    VocalSynth::parseSequence(longText.c_str(), s);
    EXPECT_EQ(s.count(), 63);
    EXPECT_EQ(s.steps[63].phoneme, -1);

    Rig rig;
    const char text[] = "ah 20 100 ee 20 100";
    EXPECT_TRUE(rig.voice.setChunk(VocalSynth::SequenceIndex, text, int(sizeof text)));
    EXPECT_EQ(rig.voice.sequence().count(), 2);
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(rig.voice.getChunk(VocalSynth::SequenceIndex, size)), text);
    EXPECT_EQ(size, int(sizeof text));
}

TEST(VocalSynth, FormantStretchFollowsTheRateAndExtremesStayFinite)
{
    EXPECT_FLOAT_EQ(Rig(44100.0f).voice.stretch(), 1.0f);
    EXPECT_FLOAT_EQ(Rig(48000.0f).voice.stretch(), 0.91875f);
    for (float x : {0.0f, 1.0f}) {
        Rig rig(96000.0f);
        for (int i = 0; i < VocalSynth::SequenceIndex; ++i)
            rig.voice.setParameterValue(i, x);
        rig.send(0x90, 60, 127);
        for (int n = 79; n <= 121; n += 3) {
            rig.send(0x90, uint8_t(n), uint8_t(1 + n));
            rig.render(2048);
            for (size_t i = 0; i < rig.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i]));
        }
    }
}
