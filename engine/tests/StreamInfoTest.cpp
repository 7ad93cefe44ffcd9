/*
 * Checks the timing state shared through a stream-info object: rate, tempo, beat position and bar
 * length, and the two conversion factors derived from them. Setting the rate or the tempo
 * recomputes both factors, and advancing by frames moves the beat position. The last test covers
 * the interface lookup and ownership of the same object.
 */
#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(StreamInfo, Defaults)
{
    wzStreamInfo s;
    EXPECT_EQ(s.sampleRate(), 44100.0f);
    EXPECT_EQ(s.blockSize(), 1024);
    EXPECT_EQ(s.inputChannels(), 2);
    EXPECT_EQ(s.outputChannels(), 2);
    EXPECT_EQ(s.tempo(), 120.0);
    EXPECT_DOUBLE_EQ(s.beatsPerSample(), 120.0 / (60.0 * 44100.0));
    EXPECT_EQ(s.samplesPerBeat(), 22050.0);
    EXPECT_EQ(s.beatPosition(), 0.0);
    EXPECT_EQ(s.barLength(), 4.0);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.bufferA(), nullptr);
}

TEST(StreamInfo, TempoAndRateArithmetic)
{
    struct Row
    {
        float rate;
        double bpm;
        bool changed;
        double beatsPerSample;
        double samplesPerBeat;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The factors are bpm / (60 * rate) and its inverse, with 60 * 44100 = 2646000. Setting the
    // tempo reports a change only if it differs from the default 120, so the 48000 Hz row shows
    // that the rate alone updates both factors. Division by zero gives infinity here.
    const Row rows[] = {
        {44100.0f, 120.0, false, 120.0 / 2646000.0, 22050.0},
        {44100.0f, 128.0, true, 128.0 / 2646000.0, 20671.875},
        {48000.0f, 120.0, false, 120.0 / 2880000.0, 24000.0},
        {44100.0f, 0.0, true, 0.0, inf},
        // A rate of zero must not crash: infinite beats per sample.
        {0.0f, 120.0, false, inf, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.bpm << " BPM");
        wzStreamInfo s;
        s.setSampleRate(r.rate);
        EXPECT_EQ(s.tempo(), 120.0) << "a rate change keeps the tempo";
        EXPECT_EQ(s.setTempo(r.bpm), r.changed);
        EXPECT_DOUBLE_EQ(s.beatsPerSample(), r.beatsPerSample);
        EXPECT_DOUBLE_EQ(s.samplesPerBeat(), r.samplesPerBeat);
    }
}

TEST(StreamInfo, PositionAndBarPhase)
{
    wzStreamInfo s;
    // The bar phase is the position modulo the bar length: 9.5 is two bars of 4 plus 1.5.
    s.setBeatPosition(9.5);
    EXPECT_EQ(s.barPhase(), 1.5);
    s.setBeatPosition(0.0);
    s.advance(22050);
    EXPECT_EQ(s.beatPosition(), 1.0);
    s.advance(22050 * 4);
    EXPECT_EQ(s.beatPosition(), 5.0);
    EXPECT_EQ(s.barPhase(), 1.0);
}

TEST(StreamInfo, BarLengthRejectsNonPositive)
{
    wzStreamInfo s;
    // NaN is in the list because it is neither above zero nor below it, so a plain test for "zero
    // or less" would let it through. A rejected value must leave the old length in place.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        try {
            s.setBarLength(bad);
            ADD_FAILURE() << "no throw for " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Bad Value!");
        }
        EXPECT_EQ(s.barLength(), 4.0);
    }
    s.setBarLength(3.0);
    EXPECT_EQ(s.barLength(), 3.0);
}

TEST(StreamInfo, DirectSettersDoNotRecompute)
{
    wzStreamInfo s;
    // The inverse of 0.5 would be 2 samples per beat, but the other factor keeps its 22050.
    s.setBeatsPerSample(0.5);
    EXPECT_EQ(s.beatsPerSample(), 0.5);
    EXPECT_EQ(s.samplesPerBeat(), 22050.0);
    // The next tempo or rate change restores the relation.
    s.setSampleRate(44100.0f);
    EXPECT_EQ(s.samplesPerBeat(), 22050.0);
}

TEST(InterfaceComponent, QueryAndOwner)
{
    wzStreamInfo s;
    EXPECT_TRUE(s.isSelfOwned());
    s.setInterfaceId(7);
    EXPECT_EQ(s.queryInterface(7), &s);
    EXPECT_EQ(s.queryInterface(8), nullptr);
    EXPECT_EQ(s.queryOwnerInterface(7), nullptr);
    wzStreamInfo outer;
    s.setOwner(&outer);
    EXPECT_FALSE(s.isSelfOwned());
    // Naming itself as owner makes the object self-owned again, and drops the pointer to outer,
    // which is destroyed first.
    s.setOwner(&s);
    EXPECT_TRUE(s.isSelfOwned());
}
