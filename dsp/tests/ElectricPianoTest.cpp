// The electric piano played through the shared voice pool: notes in, blocks rendered and their
// pitch, level and attack measured; polyphony changes, long blocks and extreme settings.

#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/ElectricPianoModel.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Member order matters: the piano is built with the address of stream, so stream comes first, and
// the piano is destroyed before the patch and the manager it plays through.
struct Rig
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    ElectricPianoModel piano{nullptr, &stream};
    std::vector<float> left, right;

    // The pool is put into the patch before the piano is attached to it. Noise is turned off here,
    // so a test that wants it has to turn it on.
    Rig()
    {
        patch.pool = manager.get();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setOutputChannels(2);
        piano.attachToPatch(&patch);
        piano.setStreamInfo(&stream);
        set("NoiseOn", 0.0f);
    }
    void set(const char* name, float v) { piano.setParameterValue(piano.findParameter(name, 0), v); }
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        piano.midiEvent(&e, 0);
    }
    // Replaces both buffers, so sample indices in the measurements count from the start of the
    // latest call. Returns true if at least one block came back without the OutputSilent flag.
    bool render(int frames, int block = 512)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        bool sounded = false;
        for (int at = 0; at < frames; at += block) {
            float* out[2] = {left.data() + at, right.data() + at};
            // The flag is preset, so a block counts as sounding only if the piano clears it.
            int flags = wzDSP::OutputSilent;
            piano.process(out, out, std::min(block, frames - at), &flags, 0);
            sounded = sounded || !(flags & wzDSP::OutputSilent);
        }
        return sounded;
    }
    // Counts the voices linked in the piano's own list, not those of the whole pool.
    int voiceCount() const
    {
        int n = 0;
        for (X7Voice* v = piano.voices; v; v = v->nextOfUser)
            ++n;
        return n;
    }
    // Measures the left channel over [from, to); to must be greater than from, or the division is
    // by zero.
    double rms(size_t from, size_t to) const
    {
        double s = 0.0;
        for (size_t i = from; i < to; ++i)
            s += double(left[i]) * left[i];
        return std::sqrt(s / double(to - from));
    }
    // The strongest autocorrelation lag between 40 Hz and 2 kHz, as a frequency.
    double pitch(size_t from, size_t count) const
    {
        int best = 0;
        double bestR = -1e30;
        // At 44100 Hz, lag 22 is about 2005 Hz and lag 1099 about 40 Hz. The inner loop reads up
        // to from + count + 1098, so the render must be longer than the measured range by that
        // much.
        for (int lag = 22; lag < 1100; ++lag) {
            double r = 0.0;
            for (size_t i = from; i < from + count; ++i)
                r += double(left[i]) * left[i + size_t(lag)];
            // A periodic signal correlates about as well at two or three periods as at one. Asking
            // for a 0.1 percent gain keeps the shortest lag instead of drifting to an octave
            // below.
            if (r > bestR * 1.001) {
                bestR = r;
                best = lag;
            }
        }
        return best ? 44100.0 / best : 0.0;
    }
};

} // namespace

TEST(ElectricPiano, KeysSoundAtTheirPitchTwoOctavesDown)
{
    // The tine sounds at the key's pitch; MIDI notes play two octaves lower.
    for (int note : {93, 81, 105}) {
        SCOPED_TRACE(note);
        Rig rig;
        rig.send(0x90, uint8_t(note), 100);
        ASSERT_TRUE(rig.render(16384));
        // Note 93 gives 93 - 24 = 69, hence 440 Hz. Its period is 100.2 samples, which pitch() can
        // only report as lag 100, or 441 Hz; the 2 percent tolerance absorbs this rounding.
        const double hz = 440.0 * std::exp2((note - 24 - 69) / 12.0);
        EXPECT_NEAR(rig.pitch(4096, 4096), hz, hz * 0.02);
        EXPECT_EQ(rig.voiceCount(), 1);
    }
    Rig rig;
    rig.send(0x90, 10, 100); // key below 0
    EXPECT_FALSE(rig.render(512));
    EXPECT_EQ(rig.voiceCount(), 0);
}

TEST(ElectricPiano, VelocityShapesLevelButFullVelocityIgnoresVelocityToLevel)
{
    EXPECT_NEAR(ElectricPianoModel::velocityCurve(127), 1.0f, 1e-4f);
    // Each call builds its own rig, so no voice or setting from an earlier measurement leaks into
    // the next.
    auto level = [](float veloToLevel, int velocity) {
        Rig rig;
        rig.set("VeloToLevel", veloToLevel);
        rig.send(0x90, 93, uint8_t(velocity));
        rig.render(8192);
        return rig.rms(0, 8192);
    };
    EXPECT_NEAR(level(0.0f, 127), level(1.0f, 127), level(0.0f, 127) * 1e-4);
    EXPECT_LT(level(1.0f, 40), 0.5 * level(0.0f, 40));
}

TEST(ElectricPiano, HardAttackPeaksFiveTimesAndSoftAttackRamps)
{
    // Looks at sample 0 alone, where the attack gain has had the least time to move. Dividing by
    // the flat case below cancels everything but that gain.
    auto firstSample = [](float attack) {
        Rig rig;
        rig.set("Attack", attack);
        rig.send(0x90, 93, 127);
        rig.render(512);
        return rig.left[0];
    };
    const float flat = firstSample(0.5f); // peak gain 1
    ASSERT_NE(flat, 0.0f);
    // Peak gain 5, one sample of its decay already taken.
    const float peakDecay = std::exp((-44.0f / 44100.0f) * std::exp(2.3f - 2.3f * 0.1f));
    // The exponent is about -0.0079, so peakDecay is 0.992 and the expected ratio 4.96. With a
    // tolerance of 0.01, a plain 5 would not pass.
    EXPECT_NEAR(firstSample(0.0f) / flat, 5.0f * peakDecay, 0.01f);
    EXPECT_LT(std::fabs(firstSample(1.0f) / flat), 0.001f);
}

TEST(ElectricPiano, PolyphonyChangeReleasesEveryVoiceAtTheNextBlock)
{
    Rig rig;
    for (int n : {80, 84, 87})
        rig.send(0x90, uint8_t(n), 100);
    rig.render(512);
    EXPECT_EQ(rig.voiceCount(), 3);
    rig.set("Polyphony", 1.0f);
    // Setting the parameter alone must leave the voices linked; they go only when the next block
    // is rendered.
    EXPECT_EQ(rig.voiceCount(), 3);
    rig.render(512);
    EXPECT_EQ(rig.voiceCount(), 0);
    // The limit then holds: two notes on a polyphony of one leave one voice.
    rig.set("Polyphony", 0.0f);
    // Takes up the new limit before the notes arrive, so that the release it triggers cannot hit
    // them.
    rig.render(512);
    rig.send(0x90, 80, 100);
    rig.send(0x90, 84, 100);
    rig.render(4096);
    EXPECT_EQ(rig.voiceCount(), 1);
}

TEST(ElectricPiano, NoteOffShortensTheDecayAndPickupsOffLeaveOnlyTheBell)
{
    Rig rig;
    rig.send(0x90, 93, 100);
    rig.render(4096);
    const double held = rig.rms(3000, 4096);
    rig.send(0x80, 93, 0);
    rig.render(8192);
    // The buffer was restarted by the last render, so index 7000 lies about 159 ms after the note
    // off. The level there must be at least 40 dB below the held note.
    EXPECT_LT(rig.rms(7000, 8192), 0.01 * held);

    Rig bell;
    bell.set("PickupOn", 0.0f);
    bell.send(0x90, 93, 100);
    // Silence passes in either form: no block reported as sounding, or samples that are all
    // exactly zero.
    EXPECT_EQ(bell.render(2048) ? bell.rms(0, 2048) : 0.0, 0.0);
    bell.set("BellMix", 1.0f);
    bell.set("BellPUMix", 0.0f);
    bell.send(0x90, 95, 100);
    bell.render(2048);
    EXPECT_GT(bell.rms(0, 2048), 1e-4);

    int size = 4;
    const void* meter = bell.piano.getChunk(ElectricPianoModel::MeterChunk, size);
    ASSERT_NE(meter, nullptr);
    // The chunk is read as one 32-bit integer, a meter step expected within 0 to 16.
    const int32_t step = *static_cast<const int32_t*>(meter);
    EXPECT_GE(step, 0);
    EXPECT_LE(step, 16);
}

// The randomizer restores snapshots through loadValues: the sound must follow the loaded values,
// not keep the ones last set.
TEST(ElectricPiano, LoadedValuesAreHeard)
{
    Rig rig;
    std::vector<float> values(ElectricPianoModel::ParameterCount);
    // Copies the whole set first, so the later load changes PickupOn and nothing else.
    rig.piano.copyValues(values.data());
    values[size_t(rig.piano.findParameter("PickupOn", 0))] = 0.0f;
    rig.piano.loadValues(values.data());
    rig.send(0x90, 93, 100);
    EXPECT_EQ(rig.render(2048) ? rig.rms(0, 2048) : 0.0, 0.0);

    values[size_t(rig.piano.findParameter("PickupOn", 0))] = 1.0f;
    // No setter is called for PickupOn in this test, so the sound can return only through the
    // load.
    rig.piano.loadValues(values.data());
    rig.send(0x90, 95, 100);
    rig.render(2048);
    EXPECT_GT(rig.rms(0, 2048), 1e-4);
}

TEST(ElectricPiano, LongBlocksAndExtremeSettingsStayFinite)
{
    for (float x : {0.0f, 1.0f}) {
        SCOPED_TRACE(x);
        Rig rig;
        for (int i = 0; i < ElectricPianoModel::ParameterCount; ++i)
            rig.piano.setParameterValue(i, x);
        // These override the sweep: at x = 0 it has just switched the noise off and set the lowest
        // polyphony.
        rig.set("NoiseOn", 1.0f);
        rig.set("NoiseMix", 1.0f);
        rig.set("Polyphony", 1.0f);
        rig.render(512); // takes the polyphony change
        // Plays 26 keys from 0 to 125. The velocities run from 1 to 126, never 0, because a note
        // on with velocity 0 means note off in MIDI.
        for (int n = 0; n < 128; n += 5)
            rig.send(0x90, uint8_t(n), uint8_t(1 + n % 127));
        // One block past the noise tables' length is rendered in parts.
        EXPECT_TRUE(rig.render(50000, 50000));
        for (size_t i = 0; i < rig.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i])) << i;
    }
}

TEST(ElectricPiano, TakesItsVoicesFromThePatchItIsCreatedIn)
{
    X7Patch patch;
    wzStreamInfo stream;
    // There is no attachToPatch call here: the constructor itself has to find the voices of its
    // parent.
    ElectricPianoModel piano(&patch, &stream);
    EXPECT_EQ(piano.patch, &patch.voices());
}
