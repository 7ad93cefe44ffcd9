// The harmonizer fed a pitched input as a patch feeds it: the period it tracks, the pitch of the
// grain voices that notes start, its test tone and thru path.

#include "dsp/units/effects/Harmonizer.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Period = 200; // 220.5 Hz at 44.1 kHz

// Declaration order matters: the harmonizer takes the stream's address in its initializer and the
// patch and its voice pool through attachToPatch, so it is declared after them and destroyed
// before them.
struct Rig
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    Harmonizer harmonizer{nullptr, &stream};
    std::vector<float> left, right;
    // Input position in frames. It carries over from one render call to the next, silent ones
    // included, so the waveform goes on without a jump in phase.
    int64_t clock = 0;

    Rig()
    {
        patch.pool = manager.get();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(256);
        stream.setOutputChannels(2);
        harmonizer.attachToPatch(&patch);
        harmonizer.setStreamInfo(&stream);
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        harmonizer.midiEvent(&e, 0);
    }
    // A buzz of five harmonics, as a voice or a bass line gives the tracker.
    float input(int64_t n) const
    {
        // The integer modulo makes the input repeat exactly every 200 samples, however long the
        // run, with no rounding drift in the phase.
        const double t = double(n % Period) / Period;
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2.0 * M_PI * h * t) / h;
        return float(0.3 * v);
    }
    // Replaces left and right with the new run, so later checks see only the latest call. The last
    // block may be short: 22050 frames are 86 blocks of 256 and one of 34.
    void render(int frames, bool silent = false)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        std::vector<float> inL(256), inR(256);
        for (int at = 0; at < frames; at += 256) {
            const int n = std::min(256, frames - at);
            for (int i = 0; i < n; ++i)
                inL[size_t(i)] = inR[size_t(i)] = silent ? 0.0f : input(clock + i);
            clock += n;
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = silent ? wzDSP::InputSilent | wzDSP::OutputSilent : wzDSP::OutputSilent;
            harmonizer.process(in, out, n, &flags, 0);
        }
    }
    // Finds the pitch of the left channel by autocorrelation over lags 22 to 1099, about 2005 Hz
    // down to 40 Hz. The caller must have rendered at least from + count + 1099 frames, or left[i
    // + lag] reads past the end.
    double pitch(size_t from, size_t count) const
    {
        std::vector<double> r(1100, 0.0);
        double strongest = 0.0;
        for (size_t lag = 22; lag < r.size(); ++lag) {
            for (size_t i = from; i < from + count; ++i)
                r[lag] += double(left[i]) * left[i + lag];
            strongest = std::max(strongest, r[lag]);
        }
        // A periodic signal correlates about as well at multiples of its period, 400 as well as
        // 200, so the shortest local peak within 90 % of the strongest wins; taking the maximum
        // could report an octave too low. No such peak gives 0.
        for (size_t lag = 23; lag + 1 < r.size(); ++lag)
            if (r[lag] >= 0.9 * strongest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                return 44100.0 / double(lag);
        return 0.0;
    }
    float peak() const
    {
        float p = 0.0f;
        for (float v : left)
            p = std::max(p, std::fabs(v));
        return p;
    }
};

} // namespace

TEST(Harmonizer, TracksTheInputPeriodAndKeepsItThroughSilence)
{
    Rig rig;
    rig.render(22050);
    EXPECT_NEAR(rig.harmonizer.period(), float(Period), Period * 0.02f);
    // Once the analysis holds only silence the period stays where it was.
    rig.render(2048, true);
    const float period = rig.harmonizer.period();
    rig.render(22050, true);
    EXPECT_EQ(rig.harmonizer.period(), period);
    // Thru at its minimum: nothing but voices, and there are none.
    EXPECT_EQ(rig.peak(), 0.0f);
}

TEST(Harmonizer, VoicesMakeOneGrainPerPeriodAtKey60AndTwoAtKey72)
{
    struct Case
    {
        int key;
        double hz;
    } cases[] = {{60, 44100.0 / Period}, {72, 2.0 * 44100.0 / Period}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Rig rig;
        rig.render(22050);
        rig.send(0x10, uint8_t(c.key), 127);
        rig.render(22050);
        EXPECT_GT(rig.peak(), 0.05f);
        // The window starts 8192 frames after the note, which keeps the onset out of the
        // measurement.
        EXPECT_NEAR(rig.pitch(8192, 8192), c.hz, c.hz * 0.03);
        rig.send(0x80, uint8_t(c.key), 0);
        rig.render(8192);
        EXPECT_EQ(rig.harmonizer.voices, nullptr);
    }
}

TEST(Harmonizer, TestToneReplacesTheInput)
{
    Rig rig;
    rig.harmonizer.setParameterValue(0, 1.0f); // thru at full gain
    rig.harmonizer.setParameterValue(5, 0.5f); // 4000 * 0.25 = 1000 Hz
    rig.render(8192, true);
    // The input is silent and no note is sent, so this peak can only come from the test tone.
    EXPECT_NEAR(rig.peak(), 0.25f, 0.001f);
    // Lags are whole samples: 1000 Hz has a period of 44.1, and lag 44 reads as 1002.3 Hz, lag 45
    // as 980.
    EXPECT_NEAR(rig.pitch(1024, 4096), 1000.0, 20.0);
}

TEST(Harmonizer, ExtremeSettingsStayFinite)
{
    for (float x : {0.0f, 1.0f}) {
        Rig rig;
        for (int i = 0; i < 6; ++i)
            rig.harmonizer.setParameterValue(i, x);
        // Fifteen notes, 0 to 126, sound together, and the bend below reaches them all before the
        // first block is rendered.
        for (int n = 0; n < 128; n += 9)
            rig.send(0x10, uint8_t(n), 127);
        X7MidiEvent bend{};
        NoteEvent::make(bend.bytes, 0x30, 24, 24);
        NoteEvent::setFloat(bend.bytes, NoteEvent::TransposeAt, 1.0f);
        rig.harmonizer.midiEvent(&bend, 0);
        rig.render(44100);
        for (size_t i = 0; i < rig.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i])) << x;
    }
}
