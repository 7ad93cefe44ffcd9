// The tuning reference heard in the audio, the oscilloscope's display record and the chord
// detector's lines.

#include "dsp/tests/EffectDriver.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/units/effects/ChordDisplay.h"
#include "dsp/units/effects/Oscilloscope.h"
#include "dsp/units/effects/TuningReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace effects;

TEST(TuningReference, DefaultToneIsA440AndCalmDownGlidesOut)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("TuningReference", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render silent(4410);
    silent.run(*unit, 64);
    EXPECT_EQ(silent.left[4000], 0.0f); // "Tone" off by default

    set(*unit, "On", 1.0f);
    Render r(44100 * 2);
    // The first second lets the level and the pitch settle. The second is exactly 44100 samples
    // long, so its count of upward crossings is the frequency in Hz.
    r.run(*unit, 64);
    int crossings = 0;
    float top = 0.0f;
    for (int i = 44100 + 1; i < 88200; ++i) {
        crossings += r.left[i - 1] < 0.0f && r.left[i] >= 0.0f;
        top = std::max(top, std::fabs(r.left[i]));
    }
    EXPECT_NEAR(crossings, 440, 1);
    // 1.3 x 0.25 times the shape's peak (2 / (3 sqrt 3) for u - u^3).
    EXPECT_NEAR(top, 1.3f * 0.25f * 0.3849f, 2e-3f);
    EXPECT_EQ(r.left, r.right);

    // A command without data: a null pointer and size 0 are accepted, and parameter 3 reads 0
    // afterwards.
    EXPECT_TRUE(unit->setChunk(0x58377a7a, nullptr, 0));
    EXPECT_EQ(unit->getParameterValue(3), 0.0f);
    Render fade(44100);
    fade.run(*unit, 64);
    // Sound shortly after the command and exact zero near the end of the second show a fade that
    // finishes, neither a cut nor an endless decay.
    EXPECT_GT(std::fabs(fade.left[10]), 0.0f);
    EXPECT_EQ(fade.left[44000], 0.0f);

    // Note 127 at 44.1 kHz: past the blend, a pure 0.385 x sine.
    set(*unit, "Note", 1.0f);
    Render block(64);
    block.run(*unit, 64);
    // Note 127 is about 12544 Hz, or 0.284 of a cycle per sample at this rate. The block before is
    // needed for the new note to take effect.
    EXPECT_GT(as<TuningReference>(unit)->increment(), 0.12f);
}

TEST(Oscilloscope, DrawsScaledPairsAndRefusesBadRecords)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("Oscilloscope", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render r(12000);
    r.left.assign(12000, 0.25f);
    r.right.assign(12000, 0.25f);
    r.flags = 0x100000;
    // Copied before the run, because the unit works in place on r.
    const Render in = r;
    r.run(*unit, 64);
    EXPECT_EQ(r.left, in.left); // audio and flags untouched
    EXPECT_EQ(r.flags, in.flags);

    // Constant 0.25 on both: ring values 1.0, the peak 1.0, s = 34398 / 1.05.
    int16_t points[2 * 1000] = {};
    // 100 points are 200 values, so index 199 is the last one written.
    Oscilloscope::DrawRecord record{100, points};
    EXPECT_TRUE(unit->setChunk(0, &record, sizeof record));
    // 34398 / 1.05 is 32760, just inside the 16-bit limit of 32767. The same float arithmetic and
    // floor are used so that rounding cannot cause a difference of one.
    const int16_t expected = static_cast<int16_t>(std::floor(34398.0f / 1.05f));
    EXPECT_EQ(points[0], expected);
    EXPECT_EQ(points[199], expected);

    // A count above the store draws 1000 points; zero or negative counts draw nothing.
    Oscilloscope::DrawRecord big{5000, points};
    EXPECT_TRUE(unit->setChunk(0, &big, sizeof big));
    for (int n : {0, -3}) {
        Oscilloscope::DrawRecord none{n, points};
        EXPECT_FALSE(unit->setChunk(0, &none, sizeof none));
    }
    EXPECT_FALSE(unit->setChunk(1, &record, sizeof record));
    // Four bytes cannot hold the count and the pointer, so the record must be refused without
    // being read.
    EXPECT_FALSE(unit->setChunk(0, &record, 4));
}

namespace {

void capture(const char* line, void* context)
{
    // The line is copied into a string, so nothing depends on how long the sender keeps its text.
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

} // namespace

TEST(ChordDisplay, NamesTriadsOffTheAudioThread)
{
    Stream stream(44100.0f, 64);
    struct Case
    {
        float hz[3];
        const char* name;
    } cases[] = {{{261.63f, 329.63f, 392.0f}, " C"}, {{220.0f, 261.63f, 329.63f}, " Am"}};
    std::vector<std::string> lines;
    // The sink is global and points at the local vector, so it is removed at the end of the test
    // before lines goes away.
    x7SetDebugSink(&capture, &lines);
    for (const Case& c : cases) {
        Unit unit = make("ChordDisplay", &stream.info);
        unit->setStreamInfo(&stream.info);
        auto* chord = as<ChordDisplay>(unit);
        EXPECT_EQ(chord->decimation(), 6);
        // 44100 / 6 = 7350 Hz, which still leaves the notes of both chords far below half the
        // rate.
        EXPECT_FLOAT_EQ(chord->effectiveRate(), 7350.0f);
        Render r(44100);
        for (int i = 0; i < 44100; ++i) {
            float v = 0.0f;
            // Three sines of 0.2 add up to 0.6 at most, so the chord does not clip.
            for (float hz : c.hz)
                v += 0.2f * std::sin(6.2831853f * hz * static_cast<float>(i) / 44100.0f);
            r.left[i] = r.right[i] = v;
        }
        const Render in = r;
        lines.clear();
        r.run(*unit, 64);
        EXPECT_EQ(r.left, in.left);
        EXPECT_TRUE(lines.empty()); // nothing printed while rendering
        EXPECT_GT(chord->framesAnalysed(), 0);
        // Rendering only stores the result, and this call prints it. A second call without a new
        // frame must stay silent.
        unit->forwardToObserver();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        // Only the end of the line is compared. The leading space makes the name a whole word, so
        // " C" does not match a line ending in "C#" or "Cm".
        EXPECT_EQ(line.substr(line.size() - std::strlen(c.name)), c.name) << line;
        unit->forwardToObserver(); // no new frame: nothing more
        EXPECT_EQ(lines.size(), 1u);
    }
    // A frame whose decimated peak stays at or below 0.001 gives no text.
    Unit quiet = make("ChordDisplay", &stream.info);
    quiet->setStreamInfo(&stream.info);
    Render r(44100);
    for (int i = 0; i < 44100; ++i)
        r.left[i] = r.right[i] = 0.0002f * std::sin(static_cast<float>(i) * 0.05f);
    r.run(*quiet, 64);
    // The quiet frames are skipped before the analysis, so not even the counter moves.
    EXPECT_EQ(as<ChordDisplay>(quiet)->framesAnalysed(), 0);
    x7SetDebugSink(nullptr, nullptr);
}
