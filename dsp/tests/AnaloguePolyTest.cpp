// The polyphonic analogue synthesiser played through a patch: pitch per range, envelope,
// filter, velocity, polyphony and glide, kills with their declick, its chunks, and the
// randomiser's base, undo and redo.

#include "dsp/tests/PatchFixtures.h"
#include "dsp/tests/RandomizerChecks.h"

#include "dsp/units/EditStateBuffer.h"
#include "dsp/units/instruments/AnaloguePoly.h"
#include "dsp/units/instruments/AnalogueRandomizer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace PatchTest;

namespace {

// render() works in whole blocks of 128, so a request is rounded up: render(44100) runs 345 blocks
// and returns 44160 samples. Windows that end at the requested count therefore stay inside the
// result.
constexpr float Rate = 44100.0f;
constexpr int Block = 128;

// Parameter indices the tests set.
enum : int
{
    Complexity = 0,
    Polyphony = 8,
    Doubling = 9,
    GlideTime = 11,
    Osc1Range = 12,
    Osc1Fine = 13,
    Osc1Shape = 14,
    Osc2Range = 18,
    Osc2Fine = 19,
    MixOsc1 = 26,
    MixOsc2 = 27,
    LpfCutoff = 30,
    LpfKey = 35,
    Env2Sus = 42,
    Env2Rel = 43,
    AmpLevel = 63,
    Velo2Amp = 65,
};

// Each test gets a fresh instance playing one patch with a single AnaloguePoly part, so settings
// and voices do not carry over between tests. Notes go in through midi() or direct(), sound comes
// out through render(), and the tests also look straight at the unit's voice list.
class AnaloguePolyRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before loadPatch, because the document names the unit's type only as text.
        registerUnits();
        stream = std::make_unique<Stream>(Rate, Block);
        instance = std::make_unique<X7Instance>(nullptr, &stream->info);
        instance->setStreamInfo(&stream->info);
        host.assign(2, std::vector<float>(Block));
        const std::string doc = "<X7Patch><X7Part Type=\"AnaloguePoly\" Name=\"A\"/></X7Patch>";
        patch = instance->loadPatch(doc.data(), int(doc.size()));
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // patch and synth without checking them.
        ASSERT_TRUE(patch);
        instance->addPatch(patch);
        renderBlock();
        synth = unitNamed<AnaloguePoly>(*patch, "A");
        ASSERT_TRUE(synth);
        // Doubling off for the measurements: the delayed copy would blur the period.
        synth->setParameterValue(Doubling, 0.0f);
    }
    void renderBlock()
    {
        // The host buffers are reused, so they are cleared first and nothing of the previous block
        // can be taken for new output.
        for (auto& c : host)
            std::fill(c.begin(), c.end(), 0.0f);
        float* o[2] = {host[0].data(), host[1].data()};
        instance->process(nullptr, o, Block, nullptr, 0);
    }
    // Left and right of the next frames, appended.
    std::vector<float> render(int frames, std::vector<float>* right = nullptr)
    {
        std::vector<float> left;
        // Only full blocks are appended, so the result may be up to Block - 1 samples longer than
        // asked for. The parameter changes and events of a test thus fall on block boundaries.
        for (int done = 0; done < frames; done += Block) {
            renderBlock();
            left.insert(left.end(), host[0].begin(), host[0].end());
            if (right)
                right->insert(right->end(), host[1].begin(), host[1].end());
        }
        return left;
    }
    void midi(uint8_t status, uint8_t d1, uint8_t d2)
    {
        // Each event must be accepted by the instance. One that is refused fails here rather than
        // as a puzzling silence later.
        const uint8_t bytes[3] = {status, d1, d2};
        EXPECT_EQ(instance->midiEvent(bytes, 3), 1);
    }
    // Straight to the unit, for records the patch does not make from MIDI.
    bool direct(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        return synth->processMidi(&e, 0);
    }
    int voiceCount() const
    {
        // Killed voices stay linked while their declick fades, so they are left out here. A null
        // synth->voices is the stricter test: the fade is over as well and the list is empty.
        int n = 0;
        for (X7Voice* v = synth->voices; v; v = v->nextOfUser)
            n += v->state != X7Voice::Killed;
        return n;
    }

    // The instance is given a pointer to stream->info, so stream is declared first. Members are
    // destroyed in reverse order, which keeps the info alive until the instance is gone.
    std::unique_ptr<Stream> stream;
    std::unique_ptr<X7Instance> instance;
    std::vector<std::vector<float>> host;
    X7Patch* patch = nullptr;
    AnaloguePoly* synth = nullptr;
};

// The frequency from upward zero crossings over the span (after a settling start).
double frequency(const std::vector<float>& x, size_t start)
{
    double mean = 0;
    for (size_t i = start; i < x.size(); ++i)
        mean += x[i];
    // Taking the mean off keeps a constant offset from shifting or hiding the crossings. start
    // must lie below x.size(), or this divides by zero.
    mean /= double(x.size() - start);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = start + 1; i < x.size(); ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            // The crossing is placed between the two samples by linear interpolation: a = -1 and b
            // = 3 give i - 1 + 0.25. Without this, whole-sample steps would coarsen the result for
            // high notes.
            const double at = double(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only opens the span, so crossings counts whole periods. Crossings at 100
    // and 300 make one period of 200 samples, 220.5 Hz. Fewer than two crossings give 0, which
    // fails the pitch checks instead of dividing by zero.
    return crossings > 0 ? Rate * crossings / (last - first) : 0.0;
}

// The end is clamped to the vector, and an empty range gives 0. A NaN sample does not show up in
// the result, since std::max keeps p when the comparison is false. Finiteness therefore needs its
// own check.
float peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Unlike peak(), this does not clamp: to must be above from and no larger than x.size().
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// Energy of the first difference against the signal: rises with the high partials.
double brightness(const std::vector<float>& x, size_t from)
{
    double d = 0, s = 0;
    for (size_t i = from + 1; i < x.size(); ++i) {
        d += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        s += double(x[i]) * x[i];
    }
    // Being a ratio, this does not depend on loudness. For a low sine it goes with the square of
    // the frequency, so an octave up reads about four times higher. The floor keeps silence from
    // dividing by zero.
    return d / std::max(s, 1e-20);
}

} // namespace

TEST_F(AnaloguePolyRig, NotesSoundAtThePitchOfTheirRange)
{
    // One oscillator at a time: the second sits a hair off the first, and their beating would
    // blur the period.
    struct Case
    {
        const char* name;
        float osc1Range, osc1Fine, osc2Range, osc2Fine, mix1, mix2;
        int note;
        // The expected pitch. 2' sounds at the key (note 60 is 261.63 Hz), 4' an octave below and
        // 8' two octaves below. Fine follows a square law over 12 semitones there: 0.5 + 0.5 *
        // sqrt(7/12) gives 12 * 7/12 = 7 semitones, so 130.81 Hz becomes 196. In the wide range it
        // is linear over 140 semitones, and in the low range the key has no effect.
        double hz;
    } cases[] = {
        {"8'", 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 0.0f, 60, 65.41},
        {"2'", 1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 60, 261.63},
        {"osc 2 at 2'", 0.6f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, 60, 261.63},
        {"4' a fifth up", 0.8f, 0.5f + 0.5f * std::sqrt(7.0f / 12.0f), 0.8f, 0.5f, 1.0f, 0.0f, 60, 196.0},
        {"Wide centre", 0.0f, 0.5f, 0.6f, 0.5f, 1.0f, 0.0f, 72, 130.81},
        {"Wide +12", 0.0f, 0.5f + 12.0f / 140.0f, 0.6f, 0.5f, 1.0f, 0.0f, 60, 130.81},
        {"Lo 20 Hz", 0.6f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 60, 20.0},
        {"Lo 20 Hz whatever the note", 0.6f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 84, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one synth, so each sets the full group of six values and inherits
        // nothing from the case before.
        synth->setParameterValue(Osc1Range, c.osc1Range);
        synth->setParameterValue(Osc1Fine, c.osc1Fine);
        synth->setParameterValue(Osc2Range, c.osc2Range);
        synth->setParameterValue(Osc2Fine, c.osc2Fine);
        synth->setParameterValue(MixOsc1, c.mix1);
        synth->setParameterValue(MixOsc2, c.mix2);
        midi(0x90, uint8_t(c.note), 127);
        // The low cases get two seconds. After the 4410 skipped samples that leaves about 38
        // periods of 20 Hz to average over, where one second would leave 18.
        const std::vector<float> out = render(c.hz < 50 ? 44100 * 2 : 44100);
        // One percent is about 17 cents, far less than the 6 percent of a semitone, so a pitch
        // that is one key off fails.
        EXPECT_NEAR(frequency(out, 4410), c.hz, c.hz * 0.01);
        EXPECT_GT(peak(out), 0.05f);
        midi(0xB0, 123, 0);
        // 40 blocks are 5120 samples, about 116 ms, which is enough for the kill's fade to end.
        // The next case then starts with an empty voice list.
        render(Block * 40);
        EXPECT_EQ(synth->voices, nullptr);
    }
}

TEST_F(AnaloguePolyRig, DefaultsWithDoublingStillSoundTheNote)
{
    synth->setParameterValue(Doubling, 1.0f);
    midi(0x90, 60, 100);
    std::vector<float> right;
    const std::vector<float> left = render(44100, &right);
    // The tolerance is twice that of the single-oscillator cases, because the second oscillator
    // and the delayed copy shift the crossings a little.
    EXPECT_NEAR(frequency(left, 4410), 65.41, 65.41 * 0.02);
    EXPECT_GT(peak(left), 0.05f);
    // The delayed copy is panned against the dry one: the channels differ.
    double diff = 0;
    for (size_t i = 4410; i < left.size(); ++i)
        diff += std::fabs(left[i] - right[i]);
    EXPECT_GT(diff / double(left.size()), 1e-4);
}

TEST_F(AnaloguePolyRig, AmpEnvelopeHoldsTheSustainAndReleasesToSilence)
{
    synth->setParameterValue(Env2Sus, 0.5f); // level 0.25 of the peak
    synth->setParameterValue(Env2Rel, 0.2f); // a short release
    midi(0x90, 72, 127);
    const std::vector<float> held = render(44100);
    // The first 50 ms are set against the last quarter second of the held note. Peak to sustain is
    // 4 to 1, but the early window also averages over the rise and the decay, so only 2.5 is asked
    // for.
    const double attack = rms(held, 0, 2205), sustain = rms(held, 33075, 44100);
    EXPECT_GT(attack, 2.5 * sustain);
    EXPECT_GT(sustain, 0.005);
    // A zero third byte is an ordinary release, so the envelope has to bring the level down by
    // itself. The kill is a different event, with 0x80 in that byte.
    midi(0x80, 72, 0);
    const std::vector<float> released = render(44100);
    EXPECT_LT(rms(released, 33075, 44100), 1e-4);
    EXPECT_EQ(synth->voices, nullptr); // given back to the patch's pool
}

TEST_F(AnaloguePolyRig, CutoffAndVelocityShapeTheSound)
{
    // Returns only the held part of the note. All sound off and 40 more blocks then clear the
    // voices, so one call's tail cannot leak into the next measurement. The cutoff stays as set.
    auto play = [this](float cutoff, int velocity) {
        synth->setParameterValue(LpfCutoff, cutoff);
        midi(0x90, 60, uint8_t(velocity));
        std::vector<float> out = render(22050);
        midi(0xB0, 120, 0);
        render(Block * 40);
        return out;
    };
    const std::vector<float> open = play(1.0f, 127), closed = play(0.3f, 127);
    EXPECT_GT(brightness(open, 2205), 4.0 * brightness(closed, 2205));

    synth->setParameterValue(Velo2Amp, 1.0f);
    const std::vector<float> loud = play(1.0f, 127), soft = play(1.0f, 64);
    // The expected gain is u * (1 + u) with u = 0.0048664 * velocity. Velocity 127 gives 0.618 *
    // 1.618 = 1.0, so the loud note is the reference, and velocity 64 gives 0.311 * 1.311 = 0.408.
    const double u64 = 0.0048664 * 64 * (1 + 0.0048664 * 64);
    EXPECT_NEAR(rms(soft, 2205, 22050) / rms(loud, 2205, 22050), u64, 0.03);
}

TEST_F(AnaloguePolyRig, SevenVoicesAtMostAndAnEighthTakesTheWeakest)
{
    for (int n = 0; n < 7; ++n)
        midi(0x90, uint8_t(48 + 3 * n), 100);
    render(Block * 4);
    EXPECT_EQ(voiceCount(), 7);
    midi(0x90, 80, 100);
    render(Block * 2);
    // The count stays at seven because the voice that was taken over is either reused or marked
    // killed, and voiceCount() leaves killed voices out.
    EXPECT_EQ(voiceCount(), 7);
    const std::vector<float> out = render(Block * 8);
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));

    // A new voice limit while notes sound: all voices go at the next block, notes play on.
    synth->setParameterValue(Polyphony, 2.0f / 7.0f);
    // The setting reads back as 3 at once, but the voices are only dropped when the next block is
    // rendered. Hence the render before the list is checked.
    EXPECT_EQ(synth->polyphony(), 3);
    render(Block);
    EXPECT_EQ(synth->voices, nullptr);
    for (int n = 0; n < 4; ++n)
        midi(0x90, uint8_t(60 + n), 100);
    render(Block);
    // Four notes against a limit of three: the fourth must take a voice, not add one.
    EXPECT_EQ(voiceCount(), 3);
}

TEST_F(AnaloguePolyRig, OneVoiceGlidesToAnOverlappingNoteAndBack)
{
    synth->setParameterValue(Polyphony, 0.0f);
    synth->setParameterValue(Osc1Range, 1.0f); // 2': note 60 at 261.6 Hz
    synth->setParameterValue(MixOsc2, 0.0f);
    synth->setParameterValue(GlideTime, 0.3f);
    render(Block); // the new voice limit takes effect
    midi(0x90, 60, 100);
    const double first = frequency(render(22050), 4410);
    midi(0x90, 67, 100);
    // Checked before anything is rendered: the overlapping note takes over the sounding voice
    // already when the event is handled.
    EXPECT_EQ(voiceCount(), 1);
    const std::vector<float> glide = render(44100);
    EXPECT_EQ(voiceCount(), 1);
    // The first half second is left out so that the glide has settled before the pitch is
    // measured.
    const double second = frequency(glide, 22050);
    // Key 60 is still held, so releasing 67 must glide back to it instead of ending the voice.
    // This needs the unit to remember the held keys beneath the sounding one.
    midi(0x80, 67, 0);
    const double back = frequency(render(44100), 22050);
    EXPECT_EQ(voiceCount(), 1);
    EXPECT_NEAR(first, 261.63, 3.0);
    EXPECT_NEAR(second, 392.0, 4.0);
    EXPECT_NEAR(back, 261.63, 3.0);
    // Gliding, not jumping: early in the glide the pitch lies between the notes.
    midi(0x90, 67, 100);
    // 1024 samples are about 23 ms, short enough to catch the glide under way. A jump would read
    // near 392 Hz and a glide that never starts near 261.6, and the two limits exclude both.
    const double early = frequency(render(1024), 128);
    EXPECT_GT(early, 270.0);
    EXPECT_LT(early, 385.0);
}

TEST_F(AnaloguePolyRig, MidiEventTable)
{
    struct Case
    {
        const char* name;
        // In a note off, a d2 of 64 is a plain release velocity, while 0x80, which is beyond the 7
        // bits of a MIDI data byte, asks for the note to be killed.
        uint8_t status, d1, d2;
        int voicesAfter; // of notes 60 and 64 held
        bool declick;
    } cases[] = {
        {"note off", 0x80, 60, 64, 2, false}, // released: still fading
        {"kill one note", 0x80, 60, 0x80, 1, true},   {"all sound off", 0xB0, 120, 0, 0, true},
        {"all notes off", 0xB0, 123, 0, 0, true},     {"reset controllers", 0xB0, 121, 0, 2, false},
        {"other controller", 0xB0, 7, 100, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        midi(0x90, 60, 100);
        midi(0x90, 64, 100);
        // The last sample of this run is kept as the level from which the declick has to start.
        const std::vector<float> before = render(Block * 8);
        const uint8_t bytes[3] = {c.status, c.d1, c.d2};
        EXPECT_EQ(instance->midiEvent(bytes, 3), 1);
        const std::vector<float> after = render(Block);
        EXPECT_EQ(voiceCount(), c.voicesAfter);
        if (c.declick && c.voicesAfter == 0) {
            // The output starts from the last sample scaled by the declick factor.
            EXPECT_NEAR(after[0], before.back() * std::exp(-400.0f / Rate), 0.02f);
            // ... falls by that factor every sample, and the voices go back once silent.
            const std::vector<float> tail = render(Block * 20);
            // Over one block of 128 samples the factor comes to exp(-1.161) = 0.313, just under
            // the 0.35 allowed. By the last block of the tail it is below 1e-10, so the 1e-5 limit
            // leaves ample room.
            EXPECT_LT(peak(tail, Block, 2 * Block), peak(tail, 0, Block) * 0.35f);
            EXPECT_LT(peak(tail, tail.size() - Block), 1e-5f);
            EXPECT_EQ(synth->voices, nullptr);
        }
        // Cases that leave notes held or fading are ended here. For those that killed both notes
        // this changes nothing.
        midi(0xB0, 123, 0);
        render(Block * 40);
        // Fatal, because a voice left over from one case would falsify the counts of the next.
        ASSERT_EQ(synth->voices, nullptr);
    }
    // Events the unit does not take.
    EXPECT_FALSE(direct(0xE0, 0, 64));
    EXPECT_FALSE(direct(0xF8, 0, 0));
    // Channel pressure is taken, unlike the pitch bend and the clock just before it.
    EXPECT_TRUE(direct(0xD0, 100, 0));
    X7MidiEvent noNote{};
    NoteEvent::make(noNote.bytes, 0x60, 60, 100); // duration -1: no note
    EXPECT_FALSE(synth->processMidi(&noNote, 0));
    EXPECT_EQ(synth->voices, nullptr);
}

TEST_F(AnaloguePolyRig, PortamentoControllerGlidesFromTheSourceNote)
{
    synth->setParameterValue(Osc1Range, 1.0f);
    synth->setParameterValue(MixOsc2, 0.0f);
    synth->setParameterValue(GlideTime, 0.3f); // a time constant of about 55 ms
    // From key 48 named in the controller, and from the last key played (bit 7 set).
    for (bool lastPlayed : {false, true}) {
        SCOPED_TRACE(lastPlayed ? "last key" : "named key");
        // The first pass left 60 as the last key played. Key 48 is therefore played and silenced
        // first, so that the glide has a different key to start from and no voice is sounding when
        // it does.
        if (lastPlayed) {
            midi(0x90, 48, 100);
            midi(0x80, 48, 0);
            midi(0xB0, 123, 0);
            render(Block * 40);
            EXPECT_TRUE(direct(0xB0, 84, 0x80));
        } else {
            midi(0xB0, 84, 48);
        }
        midi(0x90, 60, 100);
        // At 2' the keys stand at 130.8 and 261.6 Hz. A note that ignored the controller would
        // start at its own pitch and fail the upper limit of 250.
        const double early = frequency(render(1024), 128);
        const double settled = frequency(render(44100), 22050);
        EXPECT_GT(early, 140.0); // between the keys: not two octaves off
        EXPECT_LT(early, 250.0);
        EXPECT_NEAR(settled, 261.63, 3.0);
        midi(0xB0, 123, 0);
        render(Block * 40);
    }
}

TEST_F(AnaloguePolyRig, ExtremeSettingsAndNotesStayFinite)
{
    // Both ends of the range are applied to the whole parameter set together, so the extremes also
    // meet in combination. The notes add the lowest and the highest key.
    for (float x : {0.0f, 1.0f}) {
        for (int i = 0; i < AnaloguePoly::Parameters; ++i)
            synth->setParameterValue(i, x);
        for (int note : {0, 127, 64})
            midi(0x90, uint8_t(note), 127);
        const std::vector<float> out = render(44100 / 2);
        // The bound of 100 catches a filter or feedback that runs away but has not yet reached
        // infinity.
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 100.0f) << x;
        midi(0xB0, 123, 0);
        render(Block * 40);
    }
}

TEST(AnaloguePoly, MacroBlendKinds)
{
    struct Case
    {
        int kind;
        // m at 1 or 0 is the macro's end position, and a scales how far it reaches. For kind 0
        // with x = 0.2, m = 0.75 and a = 0.5, the pull is (2 * 0.75 - 1) * 0.5 = 0.25 of the way
        // to 1, so 0.2 + 0.8 * 0.25 = 0.4. Kind 4 works about the centre instead: m = 1 sends 0.8
        // to 1 and 0.2 to 0, and m = 0 brings 0.8 back to 0.5.
        float x, m, a, expected;
    } cases[] = {
        {0, 0.5f, 1.0f, 1.0f, 1.0f},       {0, 0.5f, 0.0f, 1.0f, 0.0f},   {0, 0.2f, 0.75f, 0.5f, 0.4f},
        {1, 0.0005f, 1.0f, 1.0f, 0.0005f}, {1, 0.5f, 0.75f, 1.0f, 0.75f}, {2, 0.1f, 0.0f, 1.0f, 0.015f},
        {3, 0.4f, 1.0f, 1.0f, 0.4f},       {3, 0.4f, 0.0f, 1.0f, 0.0f},   {4, 0.8f, 0.0f, 1.0f, 0.5f},
        {4, 0.8f, 1.0f, 1.0f, 1.0f},       {4, 0.2f, 1.0f, 1.0f, 0.0f},   {5, 0.5f, 1.0f, 1.0f, 0.5f},
        {5, 0.9f, 0.0f, 0.1f, 0.5f},       {5, 0.2f, 1.0f, 1.0f, 0.0f},   {6, 0.3f, 1.0f, 1.0f, 0.3f},
        {6, 0.55f, 1.0f, 1.0f, 0.6f},      {6, 0.45f, 0.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AnaloguePoly::macroBlend(c.kind, c.x, c.m, c.a), c.expected, 1e-5f)
            << c.kind << " " << c.x << " " << c.m << " " << c.a;
}

TEST(AnaloguePoly, TablesAndTimeCoefficient)
{
    // The error is taken as a ratio because the results run from about 1e-9 to 1e8, where one
    // absolute tolerance could not fit both ends.
    for (float x : {-19.5f, -3.3f, 0.0f, 0.7f, 5.25f, 19.9f})
        EXPECT_NEAR(AnaloguePoly::fastExp(x) / std::exp(x), 1.0, 1e-6) << x;
    EXPECT_NEAR(AnaloguePoly::envelopeCoefficient(0.0f), 0.897f, 0.001f);
    EXPECT_NEAR(AnaloguePoly::envelopeCoefficient(0.5f), 0.00714f, 0.0001f);
    // The coefficient falls over more than four decades as the setting rises, so each check has a
    // tolerance of its own size.
    EXPECT_NEAR(AnaloguePoly::envelopeCoefficient(1.0f), 2.27e-5f, 0.01e-5f);
    const float* t = AnaloguePoly::impulseTable();
    for (int p = 0; p < 64; ++p) {
        double s = 0;
        // Tap k of phase p sits at 64 * k + p. The taps of each phase must add up to 1, or an
        // impulse's weight would depend on where between two samples it falls.
        for (int k = 0; k < AnaloguePoly::RingTaps; ++k)
            s += t[64 * k + p];
        EXPECT_NEAR(s, 1.0, 1e-5);
    }
    EXPECT_GT(t[64 * 8], t[64 * 7]); // phase 0 peaks at tap 8
    // 1024 is 64 * 16, the place of tap 16 at phase 0. It has to be readable and zero.
    EXPECT_EQ(t[1024], 0.0f);
}

TEST_F(AnaloguePolyRig, ChunksReportValuesInfoMeterAndObjects)
{
    int size = -1;
    // The chunk is the unit's live array of 68 floats, not a snapshot. The later checks read
    // through this same pointer after each parameter change without asking again, which is why
    // quad is saved by value.
    const auto* effective = static_cast<const float*>(synth->getChunk(77, size));
    ASSERT_EQ(size, 272);
    const float quad = effective[17];
    synth->setParameterValue(Complexity, 1.0f);
    EXPECT_NE(effective[17], quad);                      // bent by the macro
    EXPECT_FLOAT_EQ(synth->getParameterValue(17), quad); // stored value unchanged
    // The middle of the macro is its neutral position: the effective value returns exactly to the
    // stored one.
    synth->setParameterValue(Complexity, 0.5f);
    EXPECT_FLOAT_EQ(effective[17], quad);

    const auto* info = static_cast<const int32_t*>(synth->getChunk(x7Tag("CADi"), size));
    ASSERT_EQ(size, 20);
    EXPECT_EQ(std::vector<int32_t>(info, info + 5), (std::vector<int32_t>{2, 2, 1, 1, 6}));

    // size is set before the call for this chunk, whereas for the others it is only read
    // afterwards.
    size = 4;
    EXPECT_EQ(*static_cast<const int32_t*>(synth->getChunk(x7Tag("CADs"), size)), 0);
    synth->setParameterValue(AmpLevel, 1.0f);
    midi(0x90, 60, 127);
    render(4410);
    const int meter = *static_cast<const int32_t*>(synth->getChunk(x7Tag("CADs"), size));
    EXPECT_GT(meter, 0);
    EXPECT_LE(meter, 9);

    // getChunk returns a const pointer, but this one is the unit's own edit buffer, meant for
    // writing. What is stored through it must show up in editState(), where the bytes begin 4 into
    // the block.
    auto* edit = static_cast<EditStateBuffer*>(const_cast<void*>(synth->getChunk(x7Tag("esbf"), size)));
    ASSERT_EQ(size, 28);
    ASSERT_EQ(edit, &synth->editState());
    edit->store(3, "ab", 2);
    EXPECT_EQ(std::memcmp(synth->editState().block(3) + 4, "ab", 2), 0);
    EXPECT_EQ(synth->getChunk(x7Tag("rand"), size), synth->randomizer());
    EXPECT_EQ(size, 28);
    EXPECT_EQ(synth->getChunk(x7Tag("none"), size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(AnaloguePoly, WithoutAPoolTheNoteIsDroppedCountedAndReported)
{
    wzStreamInfo stream;
    // The null first argument leaves the unit without a voice pool, so a note has nowhere to
    // sound.
    AnaloguePoly synth(nullptr, &stream);
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x10, 60, 100);
    // The event still counts as handled. The loss shows only in droppedNotes() and in the debug
    // line.
    EXPECT_TRUE(synth.processMidi(&e, 0));
    EXPECT_EQ(synth.droppedNotes(), 1);
    EXPECT_EQ(synth.voices, nullptr);
    // The debug line comes when the display next polls, off the audio thread, once per note.
    const uint32_t mask = x7DebugMask();
    x7SetDebugMask(0x80);
    {
        // The mask is global, so it is saved before and restored after. The capture sits in its
        // own scope and ends before that. Two polls must give a single line, as the first one uses
        // up the report.
        DebugCapture capture;
        int size = 4;
        synth.getChunk(x7Tag("CADs"), size);
        synth.getChunk(x7Tag("CADs"), size);
        EXPECT_EQ(capture.lines.size(), 1u);
    }
    x7SetDebugMask(mask);
}

// ---- randomiser ------------------------------------------------------------------------

namespace {
// Reads the stored values, not those bent by the macros, so two results can be compared exactly.
std::vector<float> valuesOf(AnaloguePoly& s)
{
    std::vector<float> v(AnaloguePoly::Parameters);
    for (int i = 0; i < AnaloguePoly::Parameters; ++i)
        v[size_t(i)] = s.getParameterValue(i);
    return v;
}
} // namespace

TEST(AnalogueRandomizer, RandomisesFromOneBaseWithUndoAndRedo)
{
    wzStreamInfo stream;
    AnaloguePoly synth(nullptr, &stream);
    AnalogueRandomizer& r = *synth.randomizer();
    r.seed(7);
    synth.setParameterValue(Polyphony, 3.0f / 7.0f);
    synth.setParameterValue(22, 1.0f);
    synth.setParameterValue(23, 0.9f);
    const std::vector<float> base = valuesOf(synth);

    r.randomize();
    const std::vector<float> first = valuesOf(synth);
    EXPECT_NE(first, base);
    // The voice limit and parameters 22 and 23 were set by hand and must come through a randomise
    // untouched.
    for (int fixed : {int(Polyphony), 22, 23})
        EXPECT_EQ(first[size_t(fixed)], base[size_t(fixed)]) << fixed;

    // The second try starts from the base again: no value ends further than a full blend
    // from it, and in particular the unblended Fine centring is taken from the base, not the
    // first result. The simplest check: undoing the second gives the first, twice the base.
    r.randomize();
    const std::vector<float> second = valuesOf(synth);
    EXPECT_NE(second, first);
    EXPECT_TRUE(r.canUndo());
    r.undo();
    EXPECT_EQ(valuesOf(synth), first);
    r.undo();
    EXPECT_EQ(valuesOf(synth), base);
    EXPECT_TRUE(r.canRedo());
    r.redo();
    EXPECT_EQ(valuesOf(synth), first);

    // An edit in between makes the edited sound the new base.
    synth.setParameterValue(LpfCutoff, 0.1f);
    const std::vector<float> edited = valuesOf(synth);
    r.randomize();
    // The undo has to land on the edited values, not on the earlier result, so the snapshot must
    // be taken when randomize() is called.
    r.undo();
    EXPECT_EQ(valuesOf(synth), edited);
}

TEST(AnalogueRandomizer, SecondTryDoesNotBuildOnTheFirst)
{
    // With the same seed, a try from the base gives the same result whether or not another
    // try came before it: the generator is reset between the two runs.
    wzStreamInfo stream;
    AnaloguePoly a(nullptr, &stream), b(nullptr, &stream);
    a.randomizer()->seed(11);
    a.randomizer()->randomize();
    const uint32_t seedAfter = 99;
    a.randomizer()->seed(seedAfter);
    a.randomizer()->randomize();
    b.randomizer()->seed(seedAfter);
    b.randomizer()->randomize();
    // Both start from the same default values. If the second try of a built on its first, equal
    // seeds would still give different results.
    EXPECT_EQ(valuesOf(a), valuesOf(b));
}

TEST(AnalogueRandomizer, GroupsSwitchAndAllOffStillPushesASnapshot)
{
    wzStreamInfo stream;
    AnaloguePoly synth(nullptr, &stream);
    AnalogueRandomizer& r = *synth.randomizer();
    expectGroupsEnabledInOrder(r, {"Easy Edit", "Filter", "Oscillators", "Envelopes", "Modulation", "Amp"});
    // Only the filter: nothing outside parameters 30-35 moves.
    r.setAllGroupsEnabled(0);
    // Group 1 is "Filter" in the order checked above. A second argument of 2 flips the group's
    // state, while 1 switches it on.
    r.setGroupEnabled(1, 2); // toggled on
    r.setGroupEnabled(9, 1); // outside the list: ignored
    const std::vector<float> before = valuesOf(synth);
    r.seed(3);
    r.randomize();
    const std::vector<float> after = valuesOf(synth);
    int moved = 0;
    for (int i = 0; i < AnaloguePoly::Parameters; ++i) {
        // Changes are only counted here, since a random value may happen to equal the old one. One
        // moved parameter is enough.
        if (i >= 30 && i <= 35)
            moved += after[size_t(i)] != before[size_t(i)];
        else
            EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << i;
    }
    EXPECT_GT(moved, 0);

    r.setAllGroupsEnabled(0);
    synth.setParameterValue(LpfCutoff, 0.2f);
    const std::vector<float> edited = valuesOf(synth);
    r.randomize();
    EXPECT_EQ(valuesOf(synth), edited);
    EXPECT_TRUE(r.canUndo());
    r.undo();
    EXPECT_EQ(valuesOf(synth), edited);
    // The earlier filter try can no longer be reached. The edit to 0.2 started a new base, so its
    // snapshot is the only step back.
    EXPECT_FALSE(r.canUndo());
    r.undo(); // nothing to step to
    EXPECT_EQ(valuesOf(synth), edited);
}

TEST_F(AnaloguePolyRig, HostileRecordsNeverReachTheOutput)
{
    // Records the unit reads floats and offsets from, filled with what a broken sender sends.
    struct Case
    {
        const char* name;
        uint8_t status;
        int at;
        float value;
    } cases[] = {
        {"NaN fine tune", 0x10, NoteEvent::FineAt, std::nanf("")},
        {"infinite level", 0x10, NoteEvent::GainAt, INFINITY},
        {"NaN pan", 0x61, NoteEvent::PanAt, std::nanf("")},
        {"zero cutoff factor", 0x61, NoteEvent::CutoffAt, 0.0f},
        {"huge fine tune", 0x10, NoteEvent::FineAt, 1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, c.status, 60, 100);
        // The record is built valid first and then one field is overwritten, so each case tests
        // that field alone.
        NoteEvent::setFloat(e.bytes, c.at, c.value);
        // The record is accepted in spite of the bad value, so the unit has to contain the value
        // itself.
        EXPECT_TRUE(synth->processMidi(&e, 0));
        X7MidiEvent tune{}; // per-note tuning and bend far outside any range
        NoteEvent::make(tune.bytes, 0x20, 60, 0);
        NoteEvent::setFloat(tune.bytes, NoteEvent::TransposeAt, 1e30f);
        EXPECT_TRUE(synth->processMidi(&tune, 0));
        X7MidiEvent bend{};
        NoteEvent::make(bend.bytes, 0x30, 48, 48);
        NoteEvent::setFloat(bend.bytes, NoteEvent::TransposeAt, std::nanf(""));
        EXPECT_TRUE(synth->processMidi(&bend, 0));
        X7MidiEvent transposed{};
        NoteEvent::make(transposed.bytes, 0x10, 127, 100);
        // Here the transpose field is read as an integer, though the records above hold a float at
        // the same offset. Key 127 plus 2147483632 exceeds the 32-bit range, so a plain addition
        // would overflow.
        const int32_t far = 0x7FFFFFF0;
        std::memcpy(transposed.bytes + NoteEvent::TransposeAt, &far, 4);
        EXPECT_TRUE(synth->processMidi(&transposed, 0));
        std::vector<float> right;
        const std::vector<float> left = render(8192, &right);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        midi(0xB0, 123, 0);
        render(Block * 40);
    }
    // Zero resets shows that the bad values were stopped before they entered a voice. Finite
    // output alone could also come from voices being repaired after the damage.
    EXPECT_EQ(synth->nonFiniteResets(), 0);
}

TEST_F(AnaloguePolyRig, OscillatorShapesKeepThePitchAndTheTriangleIsTheDarkest)
{
    synth->setParameterValue(Osc1Range, 1.0f); // 261.6 Hz
    synth->setParameterValue(MixOsc2, 0.0f);
    struct Case
    {
        const char* name;
        float shape;
    } cases[] = {{"Tri", 0.0f}, {"Saw", 0.334f}, {"Square", 0.667f}};
    double triangle = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth->setParameterValue(Osc1Shape, c.shape);
        midi(0x90, 60, 127);
        const std::vector<float> out = render(22050);
        EXPECT_NEAR(frequency(out, 4410), 261.63, 3.0);
        const double b = brightness(out, 4410);
        // The triangle has to be the first case, because the others are measured against its
        // brightness. The exact comparison works since shape still holds the literal 0.0f.
        if (c.shape == 0.0f)
            triangle = b;
        else
            EXPECT_GT(b, 3.0 * triangle); // its partials fall off twice as fast
        midi(0xB0, 123, 0);
        render(Block * 40);
    }
    // Oscillator 2 at its first shape is noise: no period, crossings far above the note.
    synth->setParameterValue(MixOsc1, 0.0f);
    synth->setParameterValue(MixOsc2, 1.0f);
    synth->setParameterValue(Osc2Range, 1.0f);
    synth->setParameterValue(20, 0.0f);
    midi(0x90, 60, 127);
    const std::vector<float> noise = render(22050);
    // White noise crosses its mean thousands of times a second, while a pitched wave here would
    // read 261.6.
    EXPECT_GT(frequency(noise, 4410), 1000.0);
    EXPECT_GT(peak(noise), 0.01f);
}

TEST_F(AnaloguePolyRig, AVoiceGoneNonFiniteIsResetCountedAndPlaysOn)
{
    midi(0x90, 60, 127);
    render(4096);
    ASSERT_NE(synth->voices, nullptr);
    // A state that can only come from a fault: the filter's resonant stage holding NaN.
    synth->voices->unitData<AnaloguePoly::Voice>()->band = std::nanf("");
    std::vector<float> right;
    // A single block, so the fault must be caught before the block in which it occurs reaches the
    // host.
    const std::vector<float> left = render(Block, &right);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    EXPECT_EQ(synth->nonFiniteResets(), 1);
    ASSERT_NE(synth->voices, nullptr); // the note goes on sounding
    const std::vector<float> after = render(8192);
    EXPECT_GT(peak(after, 4096), 0.05f);
    // Still one: the reset cleared the state fully, and no NaN was left behind to set it off again
    // in later blocks.
    EXPECT_EQ(synth->nonFiniteResets(), 1);
}
