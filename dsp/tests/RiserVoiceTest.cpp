// The riser synthesiser and one of its voices: curve travel and value kinds, the noise bank's
// cross-fade and bounds, the distortion's clean path, and the synthesiser's timeline, preset
// record and randomiser as its control part drives them.

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/Riser.h"
#include "dsp/units/dj/RiserSynth.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float Rate = 44100.0f;

Riser::Curve curve(float start, float end, float shape)
{
    Riser::Curve c;
    c.start = start;
    c.end = end;
    c.shape = shape;
    c.prepare();
    return c;
}

} // namespace

TEST(RiserVoice, CurveShapesTravelLinearlyAtTheCentreAndAtOneEndOtherwise)
{
    struct Case
    {
        float start, end, shape;
        float atHalf; // travel d at position 0.5
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 0.4772f, 2e-3f}, // (1.2^0.5 - 1) / 0.2: nearly linear
        {0.0f, 1.0f, 0.0f, 0.0f, 1e-3f},    // all the travel at the end
        {0.0f, 1.0f, 1.0f, 1.0f, 1e-3f},    // all of it at the start
        {1.0f, 0.0f, 1.0f, 0.0f, 1e-3f},    // falling: mirrored
        {1.0f, 0.0f, 0.0f, 1.0f, 1e-3f},
    };
    for (const Case& c : cases) {
        const Riser::Curve k = curve(c.start, c.end, c.shape);
        EXPECT_NEAR(k.travel(0.0), 0.0f, 1e-4f) << c.shape;
        EXPECT_NEAR(k.travel(1.0), 1.0f, 1e-3f) << c.shape;
        EXPECT_NEAR(k.travel(0.5), c.atHalf, c.tolerance) << c.start << " " << c.shape;
    }
}

TEST(RiserVoice, CurveValueKinds)
{
    Riser v(0);
    v.resetForRate(Rate);
    v.position = 0.5;
    const float d = curve(0.2f, 0.8f, 0.5f).travel(0.5);
    const float lin = 0.2f + 0.6f * d;
    v.curves[Riser::SweepGain] = curve(0.2f, 0.8f, 0.5f);
    // A gain with depth 0 is the squared travel, whatever the LFO does.
    EXPECT_NEAR(v.curveValue(Riser::SweepGain, 0.9f), lin * lin, 1e-5f);
    // Additive: plus depth times the LFO, clamped.
    v.curves[Riser::Pan] = curve(0.2f, 0.8f, 0.5f);
    v.curves[Riser::Pan].depth = 0.5f;
    EXPECT_NEAR(v.curveValue(Riser::Pan, 0.2f), lin + 0.1f, 1e-5f);
    EXPECT_EQ(v.curveValue(Riser::Pan, 10.0f), 1.0f);
    // Frequencies map through the group's exponential range, in cycles per sample.
    v.curves[Riser::FilterFreq] = curve(0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(v.curveValue(Riser::FilterFreq, 0.0f) * Rate, 15.0f, 0.05f);
    v.curves[Riser::FilterFreq] = curve(1.0f, 1.0f, 0.5f);
    EXPECT_NEAR(v.curveValue(Riser::FilterFreq, 0.0f) * Rate, 20000.0f, 60.0f);
    // In note mode the sweep holds Hz, capped at 10 kHz before the geometric travel.
    v.curves[Riser::SweepFreq] = curve(5000.0f, 20000.0f, 0.5f);
    v.position = 1.0;
    EXPECT_NEAR(v.curveValue(Riser::SweepFreq, 0.0f) * Rate, 10000.0f, 20.0f);
    v.position = 0.0;
    EXPECT_NEAR(v.curveValue(Riser::SweepFreq, 0.0f) * Rate, 5000.0f, 10.0f);
    // Noise tune: -24 semitones at 0, +12 at 1.
    v.curves[Riser::NoiseTune] = curve(0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(v.curveValue(Riser::NoiseTune, 0.0f), 0.25f, 1e-4f);
}

TEST(RiserVoice, NoiseShapeCrossFadesNeighbouringSamplesEachReadWithinItsLength)
{
    // Sample i holds the constant i + 1; sample 8 is mono, sample 7 stereo but only 10 frames.
    std::vector<std::vector<float>> data(14);
    Riser::NoiseBank bank;
    for (int i = 0; i < 14; ++i) {
        const int channels = i == 7 ? 1 : 2;
        const int frames = i == 0 ? 4000 : (i == 6 ? 10 : 3000);
        data[i].assign(size_t(frames * channels), float(i + 1));
        bank.data[i] = data[i].data();
        bank.frames[i] = frames;
        bank.channels[i] = channels;
    }
    bank.firstFrames = 4000;
    bank.rate = Rate;
    bank.ready = true;

    Riser v(1);
    v.resetForRate(Rate);
    v.noiseToFilter = false;
    v.noiseOffset = 0.25f;
    v.sweepOffset = 0.0f;
    for (bool& on : v.chordOn)
        on = false;
    Riser::Values values;
    values.v[Riser::NoiseShape] = 0.5f; // 13 * 0.5 = 6.5: samples 7 and 8, half each
    values.v[Riser::NoiseGain] = 1.0f;
    values.v[Riser::MasterGain] = 1.0f;
    values.v[Riser::NoiseTune] = 1.0f;
    float out = 0.0f;
    for (int i = 0; i < 9; ++i)
        out = v.render(values, false, bank);
    // Both read: (7 + 8) / 2, at the noise level, straight out at 0.85 (the distortion path
    // carries a decaying start transient only).
    EXPECT_NEAR(out, 0.85f * 7.5f, 0.05f);
    // Past sample 7's ten frames it is silent and only sample 8 sounds.
    for (int i = 0; i < 200; ++i)
        out = v.render(values, false, bank);
    EXPECT_NEAR(out, 0.85f * 0.5f * 8.0f, 0.05f);
}

TEST(RiserVoice, EveryOscillatorModeStaysBoundedAndCentredWithItsStepsBandLimited)
{
    struct Case
    {
        int mode;
        float bound; // the naive waveform's reach plus ringing
    };
    const Case cases[] = {
        {Riser::SawSync, 0.7f},     {Riser::SawXMod, 0.7f},    {Riser::SawMulti, 2.1f},
        {Riser::SquareSync, 0.7f},  {Riser::SquareXMod, 0.7f}, {Riser::SquarePWM, 0.7f},
        {Riser::SquareMulti, 1.5f},
    };
    for (const Case& c : cases) {
        Riser::Oscillator o;
        o.pendingMode = c.mode;
        double sum = 0.0, peak = 0.0, jump = 0.0;
        float last = 0.0f;
        const int n = 44100;
        for (int i = 0; i < n; ++i) {
            const float x = o.render(0.01, 0.2f);
            ASSERT_TRUE(std::isfinite(x)) << c.mode;
            if (i >= 64) {
                sum += x;
                peak = std::max(peak, double(std::fabs(x)));
                jump = std::max(jump, double(std::fabs(x - last)));
            }
            last = x;
        }
        EXPECT_LT(peak, c.bound) << c.mode;
        // A correction of the wrong sign doubles every step (past the bound) and, for the saws,
        // whose steps all fall the same way, shifts the mean.
        if (c.mode <= Riser::SawMulti) {
            EXPECT_LT(std::fabs(sum / (n - 64)), 0.05) << c.mode;
        }
        EXPECT_LT(jump, c.mode == Riser::SawMulti || c.mode == Riser::SquareMulti ? 1.5 : 1.0) << c.mode;
    }
}

TEST(RiserVoice, LadderModesPassAndStopWhereTheirNamesSay)
{
    // Gain of a tone through a ladder in a mode at a 1 kHz cutoff with light resonance.
    auto gain = [](int mode, float hz) {
        Riser::Ladder f;
        f.reset(Rate);
        f.mode = mode;
        double in2 = 0.0, out2 = 0.0;
        for (int i = 0; i < 30000; ++i) {
            const float x = 0.3f * std::sin(6.2831853f * hz * float(i) / Rate);
            const float y = f.process(x, 1000.0f / Rate, 0.1f);
            if (i >= 15000) {
                in2 += double(x) * x;
                out2 += double(y) * y;
            }
        }
        return std::sqrt(out2 / in2);
    };
    struct Case
    {
        int mode;                 // index of the filter-mode list
        double lowGain, highGain; // at 100 Hz and 10 kHz: {min, max} as lower / upper bounds
        bool passesLow;
    };
    // LP4, LP2, HP4, HP2.
    for (const Case& c : {Case{0, 0.5, 0.01, true}, Case{2, 0.5, 0.1, true}, Case{8, 0.01, 0.5, false},
                          Case{10, 0.1, 0.5, false}}) {
        const double low = gain(c.mode, 100.0f), high = gain(c.mode, 10000.0f);
        if (c.passesLow) {
            EXPECT_GT(low, c.lowGain) << c.mode;
            EXPECT_LT(high, c.highGain) << c.mode;
        } else {
            EXPECT_LT(low, c.lowGain) << c.mode;
            EXPECT_GT(high, c.highGain) << c.mode;
        }
    }
}

TEST(RiserVoice, OverdriveAtZeroPassesFourFifthsOfTheDcBlockedInput)
{
    Riser::Dist d;
    d.setup(Rate);
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const float x = 0.5f * std::sin(6.2831853f * 1000.0f * float(i) / Rate);
        const float y = d.process(x, 0.0f);
        if (i >= 10000) {
            in2 += double(x) * x;
            out2 += double(y) * y;
        }
    }
    EXPECT_NEAR(std::sqrt(out2 / in2), 0.8, 0.01);
}

namespace {

struct SynthRig : ::testing::Test
{
    wzStreamInfo stream;
    std::unique_ptr<RiserSynth> synth;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);

    void SetUp() override
    {
        stream.setSampleRate(Rate);
        stream.setBlockSize(256);
        stream.setTempo(120.0);
        synth = std::make_unique<RiserSynth>(nullptr, &stream);
        synth->setStreamInfo(&stream);
    }
    void note(uint8_t status, int n, int velocity = 127)
    {
        const uint8_t m[4] = {status, uint8_t(n), uint8_t(velocity), 0};
        EXPECT_EQ(synth->midiEvent(m), 1);
    }
    void render()
    {
        float* ch[2] = {left.data(), right.data()};
        int flags = 7;
        synth->process(ch, ch, 256, &flags, 0);
        stream.advance(256);
    }
    float reported()
    {
        int size = 0;
        const void* d = synth->getChunk(RiserSynth::Position, size);
        float v = 0.0f;
        std::memcpy(&v, d, 4);
        return v;
    }
};

} // namespace

TEST_F(SynthRig, InvertedRunsFromOneToZeroAndReportsTheTravelledShare)
{
    synth->setParameterValue(RiserSynth::Inverted, 1.0f);
    note(0x90, 96); // one beat
    render();
    EXPECT_LT(synth->position(), 1.0);
    for (int b = 0; b < 40; ++b)
        render();
    // 41 blocks of 256 frames of a 22050-frame riser.
    EXPECT_NEAR(synth->position(), 1.0 - 41 * 256 / 22050.0, 2e-3);
    EXPECT_NEAR(reported(), 41 * 256 / 22050.0f, 2e-3f);
}

TEST_F(SynthRig, ASecondNoteWhileRisingChangesTheLengthNotThePosition)
{
    note(0x90, 36); // 8 bars
    for (int b = 0; b < 10; ++b)
        render();
    const double before = synth->position();
    note(0x90, 96);
    EXPECT_EQ(synth->position(), before);
    EXPECT_FLOAT_EQ(synth->lengthBeats(), 1.0f);
    // Releasing 96 goes back to the older held note; releasing that leaves a quarter beat.
    note(0x80, 96, 0);
    EXPECT_FLOAT_EQ(synth->lengthBeats(), 32.0f);
    note(0x90, 36, 0);
    EXPECT_FLOAT_EQ(synth->lengthBeats(), 0.25f);
    // Notes 11 and below are not riser notes.
    note(0x90, 11);
    EXPECT_FLOAT_EQ(synth->lengthBeats(), 0.25f);
}

TEST_F(SynthRig, PresetRecordCarriesThePathAndNamesThePreset)
{
    int size = 0;
    const auto* rec = static_cast<const uint8_t*>(synth->getChunk(x7Tag("chnk"), size));
    ASSERT_EQ(size, 260);
    int32_t tag = 0;
    std::memcpy(&tag, rec, 4);
    EXPECT_EQ(tag, 1089);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec + 4), "/Default");

    uint8_t record[260] = {};
    std::memcpy(record, &tag, 4);
    std::strcpy(reinterpret_cast<char*>(record + 4), "/Presets/Big Room.rsr");
    EXPECT_TRUE(synth->setChunk(x7Tag("chna"), record, 260));
    const char* name = static_cast<const char*>(synth->getChunk(RiserSynth::PresetName, size));
    EXPECT_STREQ(name, "Big Room.rsr");
    // A record of another size or tag answers true and changes nothing.
    EXPECT_TRUE(synth->setChunk(x7Tag("chnk"), record, 200));
    record[0] = 0;
    EXPECT_TRUE(synth->setChunk(x7Tag("chnk"), record, 260));
    EXPECT_STREQ(static_cast<const char*>(synth->getChunk(RiserSynth::PresetPath, size)),
                 "/Presets/Big Room.rsr");
}

TEST_F(SynthRig, RandomiserKeepsLockedGroupsAndStaysInRange)
{
    synth->setParameterValue(112, 1.0f); // LockPumper
    synth->setParameterValue(110, 1.0f); // LockEffects
    synth->setParameterValue(RiserSynth::PumperDepth, 0.123f);
    synth->setParameterValue(78, 0.321f);
    std::vector<float> before;
    for (int i = 0; i < RiserSynth::ParameterCount; ++i)
        before.push_back(synth->getParameterValue(i));
    EXPECT_TRUE(synth->setChunk(RiserSynth::Randomise, nullptr, 0));
    int changed = 0;
    for (int i = 0; i < RiserSynth::ParameterCount; ++i) {
        const float x = synth->getParameterValue(i);
        EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << i;
        changed += x != before[size_t(i)];
    }
    EXPECT_FLOAT_EQ(synth->getParameterValue(RiserSynth::PumperDepth), 0.123f);
    EXPECT_FLOAT_EQ(synth->getParameterValue(78), 0.321f);
    // The volume offsets (category 0) are never drawn.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(synth->getParameterValue(i), before[size_t(i)]);
    EXPECT_GT(changed, 20);
    // The randomised sound still renders finite audio.
    note(0x90, 96);
    for (int b = 0; b < 20; ++b) {
        render();
        for (float s : left)
            ASSERT_TRUE(std::isfinite(s));
    }
}
