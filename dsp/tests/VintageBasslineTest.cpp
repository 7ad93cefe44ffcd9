// The acid bass played as a sequencer plays it: notes with velocities, legato and cut flags,
// the rendered pitch measured, accent and drive checked, extremes kept finite; its randomiser
// driven through 'rand' as the host's buttons drive it.

#include "dsp/units/instruments/VintageBassline.h"
#include "dsp/tests/RandomizerChecks.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/instruments/VintageBasslineRandomizer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The patch above the bass: records the changes the bass reports of itself.
struct Host : wzDSP
{
    Host() : wzDSP(nullptr, nullptr) {}
    using wzDSP::setChildParameterValue;
    void setChildParameterValue(wzDSP*, int index, float value) override
    {
        reported.push_back({index, value});
    }
    std::vector<std::pair<int, float>> reported;
};

struct Rig
{
    wzStreamInfo stream;
    Host host;
    VintageBassline bass{&host, &stream};
    std::vector<float> left, right;

    Rig()
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setOutputChannels(2);
        bass.setStreamInfo(&stream);
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity, int transpose = 0)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        std::memcpy(e.bytes + NoteEvent::TransposeAt, &transpose, 4);
        bass.midiEvent(&e, 0);
    }
    bool render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        bool sounded = false;
        for (int at = 0; at < frames; at += 512) {
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = wzDSP::OutputSilent;
            bass.process(nullptr, out, std::min(512, frames - at), &flags, 0);
            sounded = sounded || !(flags & wzDSP::OutputSilent);
        }
        return sounded;
    }
    VintageBasslineRandomizer* randomizer()
    {
        int size = 0;
        auto* r =
            static_cast<VintageBasslineRandomizer*>(const_cast<void*>(bass.getChunk(x7Tag("rand"), size)));
        EXPECT_EQ(size, int(sizeof(VintageBasslineRandomizer)));
        return r;
    }
    std::array<float, VintageBassline::Parameters> values() const
    {
        std::array<float, VintageBassline::Parameters> v{};
        for (int i = 0; i < VintageBassline::Parameters; ++i)
            v[size_t(i)] = bass.getParameterValue(i);
        return v;
    }
    // An accented note from a clean state, as the parameters now stand.
    std::vector<float> sound()
    {
        bass.setStreamInfo(&stream);
        send(0x90, 45, 110);
        render(8192);
        return left;
    }
    // The first autocorrelation peak within 10% of the strongest, 20 Hz to 2 kHz.
    double frequency() const
    {
        std::vector<double> r(2300, 0.0);
        double strongest = 0.0;
        const size_t from = left.size() / 4, count = 8192;
        for (size_t lag = 22; lag < r.size(); ++lag) {
            for (size_t i = from; i < from + count; ++i)
                r[lag] += double(left[i]) * left[i + lag];
            strongest = std::max(strongest, r[lag]);
        }
        for (size_t lag = 23; lag + 1 < r.size(); ++lag)
            if (r[lag] >= 0.9 * strongest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                return 44100.0 / double(lag);
        return 0.0;
    }
};

} // namespace

TEST(VintageBassline, NotesSoundAnOctaveBelowTheirNameAndAreCapped)
{
    struct Case
    {
        int note, transpose;
        double hz;
    } cases[] = {{69, 0, 55.0}, {57, 0, 27.5}, {81, 0, 110.0}, {127, 24, 4000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Rig rig;
        rig.bass.setParameterValue(7, 1.0f); // long filter decay
        rig.bass.setParameterValue(3, 0.9f);
        rig.send(0x90, uint8_t(c.note), 80, c.transpose);
        EXPECT_NEAR(rig.bass.pitch(), c.hz, c.hz * 1e-4);
        if (c.hz < 1000.0) {
            ASSERT_TRUE(rig.render(44100));
            EXPECT_NEAR(rig.frequency(), c.hz, c.hz * 0.02);
        }
    }
}

TEST(VintageBassline, LoudNotesAccentAndSoftNotesRespondFaster)
{
    struct Case
    {
        int velocity;
        bool accent;
    } cases[] = {{100, false}, {101, true}, {127, true}, {50, false}, {49, false}, {10, false}};
    float follow = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        Rig rig;
        rig.send(0x90, 45, uint8_t(c.velocity));
        EXPECT_FLOAT_EQ(rig.bass.accentGain(), c.accent ? 2.5f : 1.0f);
        // From 49 down the amplitude follows ever more slowly: softer notes swell in.
        if (c.velocity <= 49) {
            EXPECT_GT(rig.bass.followFactor(), follow);
        }
        follow = rig.bass.followFactor();
    }
}

TEST(VintageBassline, OverlappingNotesGlideWithoutRetriggerUnlessCut)
{
    Rig rig;
    rig.send(0x90, 57, 80);
    rig.render(4096);
    rig.send(0x90, 69, 127);
    EXPECT_FLOAT_EQ(rig.bass.accentGain() <= 1.0f ? 1.0f : 0.0f, 1.0f); // no new accent
    EXPECT_NEAR(rig.bass.pitch(), 27.5f, 0.01f);
    EXPECT_NEAR(rig.bass.targetPitch(), 55.0f, 0.01f);
    rig.render(44100);
    EXPECT_NEAR(rig.bass.pitch(), 55.0f, 0.05f);
    // Letting go of the upper note glides back to the held one.
    rig.send(0x80, 69, 0);
    EXPECT_NEAR(rig.bass.targetPitch(), 27.5f, 0.01f);

    // A cut flag on the held note makes the next one retrigger and jump.
    Rig cut;
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x90, 57, 80);
    e.bytes[NoteEvent::CutFlagAt] = 1;
    cut.bass.midiEvent(&e, 0);
    cut.render(4096);
    cut.send(0x90, 69, 127);
    EXPECT_NEAR(cut.bass.pitch(), 55.0f, 0.01f);
    EXPECT_FLOAT_EQ(cut.bass.accentGain(), 2.5f);
}

TEST(VintageBassline, DriveClipLevelAndExtremesStayFinite)
{
    Rig rig;
    EXPECT_EQ(rig.bass.clipLevel(), 40.0f);
    rig.bass.setParameterValue(10, 0.01f);
    EXPECT_EQ(rig.bass.clipLevel(), 4.0f);
    for (float x : {0.0f, 1.0f}) {
        Rig r;
        for (int i = 0; i < VintageBassline::Parameters; ++i)
            r.bass.setParameterValue(i, x);
        for (int n : {2, 30, 69, 127}) {
            r.send(0x90, uint8_t(n), 127, 48);
            r.render(22050);
            for (size_t i = 0; i < r.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << x << " " << n;
        }
        int size = 0;
        const void* state = r.bass.getChunk(VintageBassline::StateChunk, size);
        ASSERT_EQ(size, 4);
        const int frame = *static_cast<const int32_t*>(state);
        EXPECT_GE(frame, 1);
        EXPECT_LE(frame, 48);
    }
}

namespace {

// The draws one randomisation takes after both generators are seeded with seed: the amount
// and one value per parameter. The generators are seeded again for the randomisation itself.
struct Draws
{
    float amount;
    float r[VintageBassline::Parameters];
};

Draws seededDraws(unsigned seed)
{
    Draws d{};
    x7RandomSeed(seed);
    std::srand(seed);
    d.amount = 0.2f + 0.8f * x7RandomUnit();
    for (float& r : d.r)
        r = float(std::rand()) * (1.0f / 2147483648.0f);
    x7RandomSeed(seed);
    std::srand(seed);
    return d;
}

float expectedValue(int index, float base, const Draws& d)
{
    const float v = d.amount * d.r[index] + (1.0f - d.amount) * base;
    if (index == 6 || index == 11)
        return v > 0.5f ? 1.0f : 0.0f;
    if (index == 12) {
        const float a = 2.0f * (v - 0.5f);
        return (1.0f + a * std::fabs(a)) * 0.5f;
    }
    return v;
}

} // namespace

// Disabled groups keep their values while every index still takes its draw; the switches stay
// switches, the level is bent towards the middle; the result is heard and reported upwards.
TEST(VintageBasslineRandomizer, RandomisesEnabledGroupsAroundTheBaseAndIsHeard)
{
    Rig rig;
    VintageBasslineRandomizer* r = rig.randomizer();
    ASSERT_EQ(r, &rig.bass.randomizer());
    expectGroupsEnabledInOrder(*r, {"Oscillator", "Filter", "Envelope", "Accent", "Distortion"});
    EXPECT_EQ(r->history.capacity(), 30);

    rig.bass.setParameterValue(6, 1.0f);
    rig.bass.setParameterValue(12, 0.9f);
    const auto base = rig.values();
    const std::vector<float> before = rig.sound();

    r->setGroupEnabled(VintageBasslineRandomizer::Envelope, 2);
    r->setGroupEnabled(VintageBasslineRandomizer::Accent, 0);
    r->setGroupEnabled(VintageBasslineRandomizer::Filter, 2);
    r->setGroupEnabled(VintageBasslineRandomizer::Filter, 2);
    r->setGroupEnabled(7, 0); // no such group
    const bool enabled[5] = {true, true, false, false, true};
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(r->groups()[size_t(g)].enabled != 0, enabled[g]) << g;

    for (unsigned seed : {1u, 7u, 99u, 12345u, 777777u}) {
        SCOPED_TRACE(seed);
        const Draws d = seededDraws(seed);
        rig.host.reported.clear();
        r->randomize();
        std::vector<int> reported;
        for (const auto& change : rig.host.reported)
            reported.push_back(change.first);
        EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 11, 12}));
        for (int i = 0; i < VintageBassline::Parameters; ++i) {
            const float v = rig.bass.getParameterValue(i);
            if (enabled[r->groupOf(i)])
                EXPECT_NEAR(v, expectedValue(i, base[size_t(i)], d), 1e-6f) << i;
            else
                EXPECT_EQ(v, base[size_t(i)]) << "disabled group moved at " << i;
        }
        EXPECT_TRUE(rig.bass.getParameterValue(11) == 0.0f || rig.bass.getParameterValue(11) == 1.0f);
    }
    EXPECT_TRUE(r->canUndo());
    const std::vector<float> after = rig.sound();
    EXPECT_NE(after, before);
    for (float x : after)
        ASSERT_TRUE(std::isfinite(x));
}

// Each step back or forward sets all thirteen parameters; the patch hears of each and the
// bass sounds exactly as it did when the step was made.
TEST(VintageBasslineRandomizer, UndoAndRedoRestoreEveryValueAndTheSound)
{
    Rig rig;
    VintageBasslineRandomizer* r = rig.randomizer();
    std::vector<std::array<float, VintageBassline::Parameters>> values{rig.values()};
    std::vector<std::vector<float>> sounds{rig.sound()};
    EXPECT_FALSE(r->canUndo());
    for (unsigned seed : {3u, 4u, 5u}) {
        seededDraws(seed);
        r->randomize();
        values.push_back(rig.values());
        sounds.push_back(rig.sound());
    }
    for (int step = 2; step >= 0; --step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(r->canUndo());
        rig.host.reported.clear();
        r->undo();
        EXPECT_EQ(rig.values(), values[size_t(step)]);
        ASSERT_EQ(rig.host.reported.size(), size_t(VintageBassline::Parameters));
        for (int i = 0; i < VintageBassline::Parameters; ++i)
            EXPECT_EQ(rig.host.reported[size_t(i)], std::make_pair(i, values[size_t(step)][size_t(i)]));
        EXPECT_EQ(rig.sound(), sounds[size_t(step)]);
    }
    EXPECT_FALSE(r->canUndo());
    rig.host.reported.clear();
    r->undo();
    EXPECT_TRUE(rig.host.reported.empty());
    EXPECT_EQ(rig.values(), values[0]);

    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(r->canRedo());
        r->redo();
        EXPECT_EQ(rig.values(), values[size_t(step)]) << step;
    }
    EXPECT_FALSE(r->canRedo());
    EXPECT_EQ(rig.sound(), sounds[3]);

    // A new result after a step back drops the steps ahead.
    r->undo();
    r->randomize();
    EXPECT_FALSE(r->canRedo());
    r->undo();
    EXPECT_EQ(rig.values(), values[2]);
}

// A parameter the user turns makes the sound as it then is the new base: later results blend
// around it, one step back returns to it, and with every group off a randomisation only goes
// back to it, derived values included.
TEST(VintageBasslineRandomizer, AParameterChangeRebasesTheNextRandomisation)
{
    Rig rig;
    VintageBasslineRandomizer* r = rig.randomizer();
    seededDraws(21);
    r->randomize();
    r->randomize();
    rig.bass.setParameterValue(3, 0.1f);
    rig.bass.setParameterValue(10, 0.0f);
    const auto edited = rig.values();
    const std::vector<float> editedSound = rig.sound();

    const Draws d = seededDraws(22);
    r->randomize();
    for (int i = 0; i < VintageBassline::Parameters; ++i)
        EXPECT_NEAR(rig.bass.getParameterValue(i), expectedValue(i, edited[size_t(i)], d), 1e-6f) << i;
    r->undo();
    EXPECT_EQ(rig.values(), edited);
    EXPECT_FALSE(r->canUndo()) << "the steps before the edit belong to another base";

    r->redo();
    ASSERT_EQ(rig.bass.clipLevel(), 4.0f) << "the redone step drives";
    r->setAllGroupsEnabled(0);
    r->randomize();
    EXPECT_EQ(rig.values(), edited);
    EXPECT_EQ(rig.bass.clipLevel(), 40.0f) << "the base's values must be heard, not only stored";
    EXPECT_EQ(rig.sound(), editedSound);
    EXPECT_TRUE(r->canUndo());
}
