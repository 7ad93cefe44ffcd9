// The acid bass played as a sequencer plays it: notes with velocities, legato and cut flags,
// the rendered pitch measured, accent and drive checked, extremes kept finite.

#include "units/instruments/VintageBassline.h"
#include "units/X7MidiPart.h"
#include "units/voices/NoteEvent.h"

#include <dsp/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Rig
{
    wzStreamInfo stream;
    VintageBassline bass{nullptr, &stream};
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
        if (c.velocity <= 49)
            EXPECT_GT(rig.bass.followFactor(), follow);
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
