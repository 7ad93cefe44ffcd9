// The scratch player as a patch plays it: curve texts set and read back as chunks, gestures
// started by notes and followed in beats of the host tempo, the needle leaving the sample.

#include "dsp/units/dj/Scratcher.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes a mono 32-bit float sample whose frames hold a sine of amplitude 0.5, so a moving needle
// gives output well above the test thresholds. The buffer is sized at four bytes a frame, and the
// byte count, channel count, depth and frame count passed on must agree with that.
Sample* rampSample(int frames)
{
    auto* s = new Sample("ramp.wav");
    auto* bytes = new uint8_t[size_t(frames) * 4];
    auto* f = reinterpret_cast<float*>(bytes);
    for (int i = 0; i < frames; ++i)
        f[i] = 0.5f * std::sin(0.05f * float(i));
    s->setData(bytes, frames * 4);
    s->channels = 1;
    s->bitDepth = 32;
    s->frames = frames;
    s->sampleRate = 44100.0f;
    return s;
}

// Takes the reported size as the whole length, with nothing subtracted, so a terminator counted by
// the unit stays in the string and shows up in comparisons. A null chunk reads as an empty string.
std::string textOf(Scratcher& s, uint32_t id)
{
    int size = 0;
    const char* t = static_cast<const char*>(s.getChunk(id, size));
    return t ? std::string(t, size_t(size)) : std::string();
}

// Sends the terminator as part of the chunk, hence the length plus one.
bool setText(Scratcher& s, uint32_t id, const char* text)
{
    return s.setChunk(id, text, int(std::strlen(text)) + 1);
}

// Drives a Scratcher directly, without a patch, in blocks of 441 frames. The stream is declared
// before the scratcher because its address goes into the scratcher's initialiser.
struct Rig
{
    wzStreamInfo stream;
    Scratcher scratcher{nullptr, &stream};
    std::vector<float> left, right;

    explicit Rig(double tempo = 120.0)
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(441);
        stream.setOutputChannels(2);
        stream.setTempo(tempo);
        scratcher.setStreamInfo(&stream);
        scratcher.installSample(rampSample(441000), "ramp.wav");
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        scratcher.midiEvent(&e, 0);
    }
    // Both buffers are refilled on each call, so left and right hold only the latest call's
    // output, while the gesture itself carries on from one call to the next. The last block is
    // shortened when frames is not a multiple of 441.
    void render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        for (int at = 0; at < frames; at += 441) {
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = wzDSP::OutputSilent;
            scratcher.process(nullptr, out, std::min(441, frames - at), &flags, 0);
        }
    }
};

} // namespace

TEST(Scratcher, CurveTextsParseAndPrintInTheExactForm)
{
    Scratcher s;
    const uint32_t id = Scratcher::chunkId(10, 0);
    // The cases pin the number format: four decimals at most, so 1.23456 prints as 1.2346, and at
    // least one, so 0 prints as 0.0. A row count of 2.6 becomes 3, and numbers are taken in
    // sequence across line breaks, so the 7 left over from the second line starts the third row.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"3\n0, 0, 0\n1, 0.5, 0\n2, 0, 0", "3\n0.0, 0.0, 0.0\r\n1.0, 0.5, 0.0\r\n2.0, 0.0, 0.0"},
        {"1\n0.1500, 1.23456, -0.25", "1\n0.15, 1.2346, -0.25"},
        {"2\n1, 2", "2\n1.0, 2.0, 0.0\r\n0.0, 0.0, 0.0"}, // missing numbers read 0
        {"2.6\n1,2,3\n4,5,6,7", "3\n1.0, 2.0, 3.0\r\n4.0, 5.0, 6.0\r\n7.0, 0.0, 0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ASSERT_TRUE(setText(s, id, c.in));
        const std::string out = textOf(s, id);
        EXPECT_EQ(out, c.out);
        // What is printed reads back to the same curve.
        ASSERT_TRUE(s.setChunk(id, out.c_str(), int(out.size()) + 1));
        EXPECT_EQ(textOf(s, id), c.out);
    }
    const std::string kept = textOf(s, id);
    // A count of zero, one that is too large, a negative one and text without a number are all
    // refused, and the curve set before them must survive.
    for (const char* refused : {"0\n1, 2, 3", "20000\n1, 2, 3", "-4\n", "abc"})
        EXPECT_FALSE(setText(s, id, refused)) << refused;
    EXPECT_EQ(textOf(s, id), kept);
    EXPECT_EQ(textOf(s, Scratcher::chunkId(11, 0)), "");
}

TEST(Scratcher, BuiltInGesturesAndNotesWithoutCurves)
{
    Rig rig;
    for (int note : {60, 62, 64}) {
        EXPECT_FALSE(textOf(rig.scratcher, Scratcher::chunkId(note, 0)).empty()) << note;
        EXPECT_FALSE(textOf(rig.scratcher, Scratcher::chunkId(note, 1)).empty()) << note;
    }
    // The length of 10 covers the nine characters and the terminator: this chunk counts its
    // terminator in its size, unlike the curve texts.
    EXPECT_EQ(textOf(rig.scratcher, Scratcher::chunkId(62, 2)), std::string("Scratch 2", 10));
    rig.send(0x90, 60, 100);
    rig.render(4410);
    const double time = rig.scratcher.gestureTime();
    // A note with no fade curve leaves the running gesture alone.
    setText(rig.scratcher, Scratcher::chunkId(61, 0), "2\n0, 0, 0\n1, 1, 0");
    // Nothing is rendered between the two time readings, so a difference could come only from this
    // note.
    rig.send(0x90, 61, 100);
    EXPECT_EQ(rig.scratcher.gestureTime(), time);
}

TEST(Scratcher, GesturesRunInBeatsOfTheHostTempo)
{
    for (double tempo : {120.0, 60.0}) {
        SCOPED_TRACE(tempo);
        Rig rig(tempo);
        setText(rig.scratcher, Scratcher::chunkId(20, 0), "3\n0, 0, 0\n1, 0.5, 0\n2, 0, 0");
        setText(rig.scratcher, Scratcher::chunkId(20, 1), "1\n0, 1, 0"); // one row: always open
        rig.send(0x90, 20, 64);
        // Frames in a beat: 22050 at 120 and 44100 at 60. The curve's 0.5 at beat 1 therefore puts
        // the needle at frame 11025 or 22050.
        const double beat = 44100.0 * 60.0 / tempo;
        rig.render(int(beat));
        // Half a beat of the sample, at the host tempo, forwards...
        EXPECT_NEAR(rig.scratcher.playPosition(), 0.5 * beat, 2.0);
        float peak = 0.0f;
        for (float v : rig.left)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f);
        // ...and back during the second beat.
        rig.render(int(beat));
        EXPECT_NEAR(rig.scratcher.playPosition(), 0.0, 2.0);
        // Past the last row the needle stands.
        rig.render(int(beat));
        EXPECT_NEAR(rig.scratcher.playPosition(), 0.0, 2.0);
    }
}

TEST(Scratcher, ANeedleOutsideTheSampleReadsSilence)
{
    Rig rig;
    rig.scratcher.setParameterValue(1, 1.0f); // start at the end
    // The needle moves forward from the last frame, so it is beyond the sample for the whole
    // render. The one-row fade curve below stays open, which leaves the needle's place as the
    // reason for the silence.
    setText(rig.scratcher, Scratcher::chunkId(20, 0), "2\n0, 0, 0\n4, 2, 0");
    setText(rig.scratcher, Scratcher::chunkId(20, 1), "1\n0, 1, 0");
    rig.send(0x90, 20, 127);
    rig.render(44100);
    for (size_t i = 0; i < rig.left.size(); ++i)
        ASSERT_LT(std::fabs(rig.left[i]), 1e-6f) << i;
}
