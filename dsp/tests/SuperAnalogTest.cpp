// The virtual-analogue synthesiser driven by notes: pitch of the rendered wave, the detune
// spread, the increment limit and finite output at extreme settings.

#include "dsp/units/instruments/SuperAnalog.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Plays notes on a synthesiser and judges the result by measurement, finding pitch from the
// autocorrelation of the rendered left channel. The pool goes into the patch before the synth
// attaches, and the synth is declared last so that it is destroyed before the manager, patch and
// stream it points to. Voices carry on between render calls, so a test can change parameters under
// sounding notes.
struct Rig
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    SuperAnalog synth{nullptr, &stream};
    Rig()
    {
        patch.pool = manager.get();
        synth.attachToPatch(&patch);
    }
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        synth.midiEvent(&e, 0);
    }
    // Works in whole blocks and rounds up, so a request for 64 frames at the default block size
    // returns 256.
    std::vector<float> render(int frames, int block = 256)
    {
        std::vector<float> all, l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        for (int done = 0; done < frames; done += block) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            float* o[2] = {l.data(), r.data()};
            int flags = wzDSP::OutputSilent;
            synth.process(nullptr, o, block, &flags, 0);
            all.insert(all.end(), l.begin(), l.end());
        }
        return all;
    }
};

// The lag in [from, to] where the normalised autocorrelation peaks.
int period(const std::vector<float>& x, size_t start, int from, int to)
{
    int best = from;
    double bestValue = -1e30;
    // The buffer must be longer than start plus the largest lag, or the unsigned subtraction below
    // wraps.
    for (int lag = from; lag <= to; ++lag) {
        double s = 0;
        for (size_t i = start; i + size_t(lag) < x.size(); ++i)
            s += double(x[i]) * x[i + size_t(lag)];
        // Dividing by the number of products keeps long lags, which have fewer of them, comparable
        // with short ones.
        s /= double(x.size() - start - size_t(lag));
        if (s > bestValue) {
            bestValue = s;
            best = lag;
        }
    }
    return best;
}

} // namespace

TEST(SuperAnalog, DetuneSetsSpreadAndMainLevel)
{
    // The level follows 7 + 0.2243 * spread squared: a spread of 2 gives 7 + 0.8972. Detune at or
    // below zero gives no spread.
    struct Case
    {
        float detune, spread, level;
    } cases[] = {{-0.5f, 0.0f, 7.0f},
                 {0.0f, 0.0f, 7.0f},
                 {1.0f, 0.25f, 7.0f + 0.2243f * 0.0625f},
                 {3.0f, 2.0f, 7.8972f}};
    for (const Case& c : cases) {
        float spread = -1, level = -1;
        SuperAnalog::spreadFor(c.detune, spread, level);
        EXPECT_FLOAT_EQ(spread, c.spread) << c.detune;
        EXPECT_FLOAT_EQ(level, c.level) << c.detune;
    }
}

TEST(SuperAnalog, ImpulsesSumToOneAtEveryPhase)
{
    // The taps of one phase lie Phases entries apart. One extra entry, which must be zero, follows
    // the last tap.
    const float* t = SuperAnalog::impulseTable();
    for (int p = 0; p < SuperAnalog::Phases; ++p) {
        double s = 0;
        for (int k = 0; k < SuperAnalog::Taps; ++k)
            s += t[p + SuperAnalog::Phases * k];
        EXPECT_NEAR(s, 1.0, 1e-5) << p;
    }
    EXPECT_EQ(t[SuperAnalog::Taps * SuperAnalog::Phases], 0.0f);
}

TEST(SuperAnalog, NotesSoundAtTheirPitchForSawAndSquare)
{
    // Note 60 is 261.63 Hz: 168.6 samples at 44.1 kHz; the lag is found to the sample.
    struct Case
    {
        int note;
        float shape;
        double samples;
    } cases[] = {{60, 0.0f, 168.56}, {60, 1.0f, 168.56}, {72, 0.0f, 84.28}, {48, 1.0f, 337.12}};
    for (const Case& c : cases) {
        Rig rig;
        rig.synth.setParameterValue(0, 0.0f); // no detune: every source at the main period
        rig.synth.setParameterValue(1, c.shape);
        rig.send(0x90, uint8_t(c.note), 100);
        const std::vector<float> out = rig.render(16384);
        // The window leaves out half and double the period, which could also correlate strongly:
        // for 168.56 it runs from 126 to 235. The first 4096 samples are skipped to pass the
        // note's start.
        const int found = period(out, 4096, int(c.samples * 0.75), int(c.samples * 1.4));
        EXPECT_NEAR(found, c.samples, 1.5) << c.note << " " << c.shape;
        float peak = 0;
        for (float y : out)
            peak = std::max(peak, std::fabs(y));
        EXPECT_GT(peak, 0.01f);
    }
}

TEST(SuperAnalog, IncrementIsLimitedAndOutputStaysFiniteAtExtremes)
{
    Rig rig;
    rig.synth.setParameterValue(0, 1.0f);
    rig.synth.setParameterValue(2, 1.0f);
    rig.synth.setParameterValue(X7Synth::unitIndex(29), 1.0f); // full resonance
    rig.send(0x90, 127, 127);
    rig.send(0x90, 0, 1);
    rig.render(64);
    // Both notes are checked against the limit, but only note 127 has to reach it exactly.
    for (X7Voice* v = rig.synth.voices; v; v = v->nextOfUser) {
        const float inc = v->unitData<SuperAnalog::Voice>()->increment;
        EXPECT_LE(inc, SuperAnalog::MaxIncrement);
        if (v->note == 127)
            EXPECT_FLOAT_EQ(inc, SuperAnalog::MaxIncrement);
    }
    for (float cutoff : {0.0f, 0.5f, 1.0f}) {
        rig.synth.setParameterValue(X7Synth::unitIndex(28), cutoff);
        for (float y : rig.render(8192))
            ASSERT_TRUE(std::isfinite(y)) << cutoff;
    }
    // The 32 blocks after All Sound Off let both voices fade; then the synth's list and the shared
    // pool must agree that none is left.
    rig.send(0xB0, 120, 0);
    rig.render(8192);
    EXPECT_EQ(rig.synth.voices, nullptr);
    EXPECT_EQ(rig.manager->usedCount(), 0);
}
