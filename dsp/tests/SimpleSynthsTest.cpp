// The two small pool instruments driven as a patch drives them: notes in, blocks rendered,
// voices taken from and given back to the shared pool.

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/FMSynth.h"
#include "dsp/units/instruments/TestSynth.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Owns the voice manager and lends it to the patch by raw pointer. Tests declare it before the
// synth, so the synth is destroyed first, while the pool it draws voices from still exists.
struct Pool
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    Pool() { patch.pool = manager.get(); }
};

// Counts the render notices of TestSynth and ignores other events. Because it asks for immediate
// delivery there is nothing queued to hand over later, and the total can be compared as soon as
// rendering ends.
struct Counting : wzObserver
{
    int* renders;
    explicit Counting(int* r) : renders(r) {}
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        if (event == 5 && uint32_t(index) == TestSynth::RenderCountChunk)
            ++*renders;
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

// The event is zeroed first, so fields that NoteEvent::make does not set have a known value. It is
// delivered at frame offset 0.
void send(wzDSP& unit, uint8_t status, uint8_t note, uint8_t velocity)
{
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, status, note, velocity);
    unit.midiEvent(&e, 0);
}

// Renders frames one block at a time into fresh buffers; returns the left channel.
std::vector<float> render(wzDSP& unit, int frames, int block = 64)
{
    std::vector<float> all;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    // Whole blocks are rendered, so the result can be longer than asked: 44100 frames in blocks of
    // 64 give 690 blocks, or 44160 samples.
    for (int done = 0; done < frames; done += block) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* o[2] = {l.data(), r.data()};
        int flags = wzDSP::OutputSilent;
        unit.process(nullptr, o, block, &flags, 0);
        all.insert(all.end(), l.begin(), l.end());
    }
    return all;
}

} // namespace

// Blocks of one frame are used throughout, so the number of render calls is also the number of
// samples and the length of the release can be counted exactly.
TEST(TestSynth, NoteStartsAtFullEnvelopeAndEndsAbout1375SamplesAfterNoteOff)
{
    Pool pool;
    wzStreamInfo stream;
    TestSynth synth(nullptr, &stream);
    synth.attachToPatch(&pool.patch);
    int renders = 0;
    ASSERT_TRUE(synth.setObserver(new Counting(&renders)));
    EXPECT_FLOAT_EQ(synth.gain(), 1.0f);

    send(synth, 0x10, 69, 100);
    ASSERT_NE(synth.voices, nullptr);
    EXPECT_FLOAT_EQ(synth.voices->unitData<TestSynth::Voice>()->envelope, 1.0f);
    const std::vector<float> tone = render(synth, 1, 1);
    // 440 Hz over the [-1, 1) phase range: the first sample is phase - phase^3 at one step.
    const float step = 880.0f / 44100.0f;
    EXPECT_NEAR(tone[0], step - step * step * step, 1e-6);

    send(synth, 0x80, 69, 64);
    EXPECT_EQ(synth.voices->state, X7Voice::Released);
    int sounding = 0;
    // The voice leaves the list when its release has ended. The limit of 5000 keeps a voice that
    // does not end from hanging the test.
    for (; synth.voices && sounding < 5000; ++sounding)
        render(synth, 1, 1);
    EXPECT_NEAR(sounding, 1375, 2);
    EXPECT_EQ(pool.manager->usedCount(), 0) << "the voice went back to the pool";

    int size = 0;
    const void* count = synth.getChunk(TestSynth::RenderCountChunk, size);
    ASSERT_EQ(size, 4);
    // One block was rendered before the note-off and one per pass of the loop, hence 1 + sounding.
    EXPECT_EQ(*static_cast<const int32_t*>(count), 1 + sounding);
    EXPECT_EQ(renders, 1 + sounding) << "'nRen' once per block";
}

TEST(TestSynth, KillAndAllNotesOffEndVoices)
{
    Pool pool;
    TestSynth synth;
    synth.attachToPatch(&pool.patch);
    send(synth, 0x10, 60, 100);
    send(synth, 0x10, 64, 100);
    // Velocity 128 lies above the MIDI range and makes this note-off kill the voice instead of
    // releasing it. New voices go to the head of the list, so note 60, started first, is the
    // second entry.
    send(synth, 0x80, 60, 128);
    EXPECT_EQ(synth.voices->nextOfUser->state, X7Voice::Killed);
    send(synth, 0xB0, 123, 0);
    for (X7Voice* v = synth.voices; v; v = v->nextOfUser)
        EXPECT_EQ(v->state, X7Voice::Killed);
}

TEST(FMSynth, ZeroDepthsGiveTheCarrierAtTheNoteFrequency)
{
    Pool pool;
    wzStreamInfo stream;
    FMSynth synth(nullptr, &stream);
    synth.attachToPatch(&pool.patch);
    synth.setParameterValue(FMSynth::M1Depth, 0.0f);
    synth.setParameterValue(FMSynth::M2Depth, 0.0f);
    EXPECT_FLOAT_EQ(synth.depth(0), 0.0f);
    EXPECT_FLOAT_EQ(synth.ratio(1), 16.0f) << "coarse 0.5 of 0..32";

    send(synth, 0x90, 69, 127);
    const std::vector<float> out = render(synth, 44100);
    int rising = 0;
    float peak = 0.0f;
    for (size_t i = 1; i < out.size(); ++i) {
        // One rising zero crossing per cycle, so about one second of output gives the frequency in
        // Hz directly.
        rising += out[i - 1] < 0.0f && out[i] >= 0.0f;
        peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_NEAR(rising, 440, 2);
    // The carrier shape o + o^3 (0.5 o^2 - 1.5) peaks at 0.328 near o = 0.51.
    EXPECT_NEAR(peak, 0.328f, 0.002f) << "velocity 127 plays at full level";
}

TEST(FMSynth, VelocityZeroReleasesLikeNoteOffAndTheVoiceReturns)
{
    Pool pool;
    FMSynth synth;
    synth.attachToPatch(&pool.patch);
    send(synth, 0x90, 60, 127);
    ASSERT_NE(synth.voices, nullptr);
    const auto* d = synth.voices->unitData<FMSynth::Voice>();
    // For velocity 127 this is 0.5 + 0.5 * 16128 * 0.000062 - 0.25, about 0.75.
    EXPECT_NEAR(d->depthFactor[0], 0.5f + 0.5f * (127.0f * 127.0f - 1.0f) * 0.000062f - 0.25f, 1e-5);
    send(synth, 0x90, 60, 0);
    EXPECT_FLOAT_EQ(synth.voices->unitData<FMSynth::Voice>()->ampFactor, 0.99f);
    // 64 blocks must be enough for the released voice to fade out, leave the synth's list and
    // return to the pool.
    render(synth, 4096);
    EXPECT_EQ(synth.voices, nullptr);
    EXPECT_EQ(pool.manager->usedCount(), 0);
}
