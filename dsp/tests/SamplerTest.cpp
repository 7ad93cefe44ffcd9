// The sampler driven as a patch drives it: notes and controllers in, blocks rendered, the
// rendered level and pitch checked, voices taken from and given back to the shared pool.

#include "dsp/units/instruments/Sampler.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The patch keeps a plain pointer to the manager. Members are destroyed in reverse order, so the
// manager outlives the patch that points to it.
struct Pool
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    Pool() { patch.pool = manager.get(); }
};

// A float mono sample of the given frames; loops over all of it when looped.
Sample* makeSample(const std::vector<float>& frames, bool looped, int rootKey = 60)
{
    // Returned as a raw pointer and not deleted by the tests, which pass it on to installContent
    // or to a map entry. The byte buffer likewise goes to setData and is not freed here.
    auto* s = new Sample("test.wav");
    auto* bytes = new uint8_t[frames.size() * sizeof(float)];
    std::memcpy(bytes, frames.data(), frames.size() * sizeof(float));
    s->setData(bytes, int32_t(frames.size() * sizeof(float)));
    s->channels = 1;
    s->bitDepth = 32;
    s->frames = int32_t(frames.size());
    // The tests that count cycles rely on this rate matching the output: at the root key one
    // source frame then lasts one output frame.
    s->sampleRate = 44100.0f;
    s->rootKey = rootKey;
    if (looped) {
        // The loop start is the end minus the length, so equal values loop from frame 0.
        s->loopEnd = s->frames;
        s->loopLength = s->frames;
    }
    return s;
}

std::vector<float> sine(int period, int frames)
{
    // The period is in frames. The looped uses take 1000 frames at period 100, ten whole cycles,
    // so the loop seam adds no jump and no extra crossing.
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = 0.5f * std::sin(2.0 * M_PI * i / period);
    return v;
}

// A map of one zone over every key with the given root key.
SampleMap* makeMap(Sample* sample, int rootKey)
{
    // Only the item and the root key are set; the entry's defaults supply the full key range.
    auto* map = new SampleMap("map.sfz");
    auto* e = new X7SampleMapEntry;
    e->item = sample;
    e->rootKey = rootKey;
    map->insertEntry(e);
    return map;
}

// The sampler holds pointers to the patch and the stream, so both are declared before it and are
// destroyed after it.
struct Rig
{
    Pool pool;
    wzStreamInfo stream;
    Sampler sampler{nullptr, &stream};
    Rig() { sampler.attachToPatch(&pool.patch); }

    // Values are normalised to 0..1, so tests write a list position or key as a fraction such as
    // 60 / 127.
    void engine(int row, float x) { sampler.setParameterValue(X7Synth::unitIndex(row), x); }
    // Status 0x90 starts a note, 0x80 ends one and 0xB0 sends a controller, with the note or
    // controller number in d1.
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        sampler.midiEvent(&e, 0);
    }
    std::vector<float> right;
    // Returns the left side and leaves the right side in the member, which is replaced on each
    // call. Only whole blocks are rendered, so the result can be longer than requested: 48196
    // frames become 189 blocks, or 48384.
    std::vector<float> render(int frames, int block = 256)
    {
        right.clear();
        std::vector<float> all, l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        for (int done = 0; done < frames; done += block) {
            // Cleared before each block so that frames the sampler does not write read as silence,
            // not as the preceding block.
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            float* o[2] = {l.data(), r.data()};
            int flags = wzDSP::OutputSilent;
            sampler.process(nullptr, o, block, &flags, 0);
            all.insert(all.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        return all;
    }
    // Counts every voice still on the sampler's list, including released and killed ones that have
    // not finished fading.
    int voiceCount() const
    {
        int n = 0;
        for (X7Voice* v = sampler.voices; v; v = v->nextOfUser)
            ++n;
        return n;
    }
    // Returns the first match from the head of the list, or null. A newly started voice goes to
    // the head, so with two voices on one note the newer one is found.
    X7Voice* voiceOf(int note) const
    {
        for (X7Voice* v = sampler.voices; v; v = v->nextOfUser)
            if (v->note == note)
                return v;
        return nullptr;
    }
};

// Mean absolute value of the last n frames; the signal must have at least that many. For a
// constant signal this is its level.
float tailLevel(const std::vector<float>& x, int n = 512)
{
    double sum = 0;
    for (size_t i = x.size() - size_t(n); i < x.size(); ++i)
        sum += std::fabs(x[i]);
    return float(sum / n);
}

// Each rise through zero marks one cycle, so over one second the count is the frequency in hertz.
// Frames before from are skipped to leave out the attack.
int risingCrossings(const std::vector<float>& x, size_t from)
{
    int n = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        n += x[i - 1] < 0.0f && x[i] >= 0.0f;
    return n;
}

} // namespace

TEST(Sampler, KeyZoneFadesScaleTheRenderedLevel)
{
    struct Case
    {
        int note;
        float gain;
    } cases[] = {{59, 0.0f}, {60, 0.25f}, {61, 0.5f}, {62, 0.75f}, {63, 1.0f}, {72, 1.0f}, {73, 0.0f}};
    float full = 0.0f;
    {
        // The reference level comes from a rig with default zone settings, and its own scope ends
        // that rig before the cases run. The constant signal makes the level independent of which
        // key is played.
        Rig rig;
        ASSERT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc"));
        rig.send(0x90, 66, 127);
        full = tailLevel(rig.render(8192));
        ASSERT_GT(full, 0.01f);
    }
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc"));
        // Low key 60, a fade over 3 keys and high key 72. The gain rises as (note - 60 + 1) / 4,
        // so 60 gives 0.25 and 63 gives 1. The top edge has no fade: 72 is full and 73 is silent.
        rig.engine(1, 60.0f / 127.0f);
        rig.engine(2, 3.0f / 127.0f);
        rig.engine(3, 72.0f / 127.0f);
        EXPECT_FLOAT_EQ(rig.sampler.keyZoneGain(c.note), c.gain) << c.note;
        rig.send(0x90, uint8_t(c.note), 127);
        // A note with zero gain must not take a voice from the pool at all, which silence alone
        // would not show.
        EXPECT_EQ(rig.voiceCount(), c.gain > 0.0f ? 1 : 0) << c.note;
        EXPECT_NEAR(tailLevel(rig.render(8192)), full * c.gain, full * 0.01f) << c.note;
    }
}

TEST(Sampler, VelocityZoneLetsVelocityOnePassAtFullGain)
{
    Rig rig;
    EXPECT_FLOAT_EQ(rig.sampler.velocityZoneGain(1), 1.0f);
    EXPECT_FLOAT_EQ(rig.sampler.velocityZoneGain(127), 1.0f);
    // Velocities span 1 to 127, hence 126 steps: 64 / 126 stands for 1 + 64 = 65.
    rig.engine(5, 64.0f / 126.0f); // low velocity 65
    EXPECT_FLOAT_EQ(rig.sampler.velocityZoneGain(64), 0.0f);
    EXPECT_FLOAT_EQ(rig.sampler.velocityZoneGain(65), 1.0f);
}

TEST(Sampler, NotesPlayAtTheZonePitchWithRootKeyZeroAsSixty)
{
    // 441 Hz at its root: 100 frames a cycle; 4410 frames hold 44.1 cycles at the root.
    struct Case
    {
        // The source has 441 Hz at its root. Twelve keys above the root double that and twelve
        // below halve it, so note 48 on root 60 gives 220.5.
        int root, note;
        double hertz;
    } cases[] = {{0, 60, 441.0},
                 {0, 72, 882.0},
                 {60, 48, 220.5},
                 {72, 60, 220.5},
                 {0, 67, 441.0 * std::pow(2.0, 7.0 / 12.0)}};
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.sampler.installContent(makeMap(makeSample(sine(100, 1000), true), c.root), "map"));
        rig.send(0x90, uint8_t(c.note), 100);
        const std::vector<float> out = rig.render(4096 + 44100);
        const double measured = risingCrossings(out, 4096);
        // The tolerance covers one crossing at the window's edge plus one percent, enough for the
        // part of a block rendered beyond the requested second.
        EXPECT_NEAR(measured, c.hertz, c.hertz * 0.01 + 1.0) << c.root << " " << c.note;
    }
}

TEST(Sampler, LouderVelocityRendersLouder)
{
    float level[2] = {};
    const int velocities[2] = {40, 127};
    for (int i = 0; i < 2; ++i) {
        Rig rig;
        rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc");
        rig.send(0x90, 60, uint8_t(velocities[i]));
        level[i] = tailLevel(rig.render(8192));
    }
    EXPECT_GT(level[1], level[0] * 1.2f);
}

TEST(Sampler, ASampleWithoutLoopEndsAndItsVoiceIsReturned)
{
    Rig rig;
    // At its root key the sample lasts 2000 output frames, so the 8192 rendered below contain its
    // end.
    rig.sampler.installContent(makeSample(sine(100, 2000), false), "once");
    rig.send(0x90, 60, 100);
    ASSERT_EQ(rig.voiceCount(), 1);
    const std::vector<float> out = rig.render(8192);
    EXPECT_EQ(rig.voiceCount(), 0);
    // The voice has to be back in the shared pool as well as off the sampler's own list.
    EXPECT_EQ(rig.pool.manager->usedCount(), 0);
    // Frames 256 to 1791 lie inside the sounding part, past the first block and before the end.
    // This rules out a sample that was silent from the start.
    EXPECT_GT(tailLevel(std::vector<float>(out.begin() + 256, out.begin() + 1792), 1536), 0.01f);
    EXPECT_LT(tailLevel(out), 1e-5f);
}

TEST(Sampler, PedalsHoldAndReleaseNotes)
{
    Rig rig;
    rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc");

    // Sustain: the released note waits in state 2 until the pedal goes up.
    rig.send(0x90, 60, 100);
    rig.send(0xB0, 64, 127);
    rig.send(0x80, 60, 64);
    // A released note that was dropped despite the pedal would give null here, so this stops the
    // test before the state is read.
    ASSERT_NE(rig.voiceOf(60), nullptr);
    EXPECT_EQ(rig.voiceOf(60)->state, X7Voice::Sustained);
    rig.send(0xB0, 64, 0);
    EXPECT_EQ(rig.voiceOf(60)->state, X7Voice::Released);
    rig.render(44100);
    EXPECT_EQ(rig.voiceCount(), 0);

    // Sostenuto keeps C held at pedal-down while D, pressed later, is released.
    rig.send(0x90, 60, 100);
    // Controller 66 holds just the notes that are down at this moment, so the note-on for 62 has
    // to come after it.
    rig.send(0xB0, 66, 127);
    rig.send(0x80, 60, 0);
    rig.send(0x90, 62, 100);
    rig.send(0x80, 62, 0);
    EXPECT_EQ(rig.voiceOf(60)->state, X7Voice::Sostenuto);
    EXPECT_EQ(rig.voiceOf(62)->state, X7Voice::Released);

    // Controller 121 lifts both pedals: C goes into its release.
    rig.send(0xB0, 64, 127);
    rig.send(0xB0, 121, 0);
    EXPECT_FALSE(rig.sampler.sustainDown());
    EXPECT_FALSE(rig.sampler.sostenutoDown());
    EXPECT_EQ(rig.voiceOf(60)->state, X7Voice::Released);
    rig.render(44100);
    EXPECT_EQ(rig.voiceCount(), 0);
}

TEST(Sampler, AllSoundOffKillsAndAllNotesOffReleases)
{
    Rig rig;
    rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc");
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    // Controller 123 puts voices into their release, and 120 then moves those same voices on to
    // killed. They stay on the list until rendering has faded them out, which is why the count is
    // checked only after the render.
    rig.send(0xB0, 123, 0);
    for (X7Voice* v = rig.sampler.voices; v; v = v->nextOfUser)
        EXPECT_EQ(v->state, X7Voice::Released);
    rig.send(0xB0, 120, 0);
    for (X7Voice* v = rig.sampler.voices; v; v = v->nextOfUser)
        EXPECT_EQ(v->state, X7Voice::Killed);
    rig.render(4096);
    EXPECT_EQ(rig.voiceCount(), 0);
}

TEST(Sampler, KeyPolyOneKillsThePreviousVoiceOfTheNote)
{
    Rig rig;
    rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc");
    rig.engine(12, 0.25f); // "1"
    rig.send(0x90, 60, 100);
    // Kept because the second note puts its own voice at the head of the list.
    X7Voice* first = rig.sampler.voices;
    rig.send(0x90, 60, 100);
    // The killed voice is still listed, since no block has been rendered to finish its fade.
    ASSERT_EQ(rig.voiceCount(), 2);
    EXPECT_EQ(first->state, X7Voice::Killed);
    EXPECT_EQ(rig.sampler.voices->state, X7Voice::Held);
}

TEST(Sampler, MonoLegatoRetunesWithoutRetriggerAndFallsBackOnRelease)
{
    Rig rig;
    rig.sampler.installContent(makeMap(makeSample(sine(100, 1000), true), 60), "map");
    // Row 9 switches to mono and row 11 to legato.
    rig.engine(9, 1.0f);
    rig.engine(11, 1.0f);
    rig.send(0x90, 60, 100);
    rig.render(4096);
    // The address is remembered to prove that the same voice is retuned, not replaced by another
    // of the same pitch.
    X7Voice* voice = rig.sampler.voices;
    rig.send(0x90, 72, 100);
    EXPECT_EQ(rig.voiceCount(), 1);
    EXPECT_EQ(rig.sampler.voices, voice);
    EXPECT_EQ(voice->note, 72);
    EXPECT_NEAR(risingCrossings(rig.render(4096 + 44100), 4096), 882.0, 10.0);
    // Letting go of the upper note returns to the held one on the same voice.
    rig.send(0x80, 72, 0);
    EXPECT_EQ(rig.voiceCount(), 1);
    EXPECT_EQ(voice->note, 60);
    EXPECT_EQ(voice->state, X7Voice::Held);

    // Without legato the new note starts a fresh voice and the old one is killed.
    rig.engine(11, 0.0f);
    // Key 60 is still down here, yet without legato its voice is not reused.
    rig.send(0x90, 67, 100);
    EXPECT_EQ(voice->state, X7Voice::Killed);
    EXPECT_EQ(rig.sampler.voices->note, 67);
}

TEST(Sampler, ReplacedContentIsReleasedWithinABlockOfItsLastVoice)
{
    Rig rig;
    ASSERT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "a"));
    // Kept for comparison with the voice's own item once the sampler's content has moved on.
    X7ContentItem* a = rig.sampler.content();
    rig.send(0x90, 60, 100);
    rig.render(512);
    // A note is sounding, so the replaced item cannot be released yet and waits on the pending
    // list.
    ASSERT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.25f), true), "b"));
    rig.render(1024);
    EXPECT_EQ(rig.sampler.pendingReleases(), 1); // the sounding voice still plays "a"
    EXPECT_EQ(rig.voiceOf(60)->unitData<Sampler::Voice>()->item, a);
    rig.send(0xB0, 120, 0);
    // Bounded at 64 blocks, so a voice that never ended would fail the next assertion and not hang
    // the test.
    for (int i = 0; i < 64 && rig.voiceCount() > 0; ++i)
        rig.render(256);
    ASSERT_EQ(rig.voiceCount(), 0);
    // One more block after the last voice has gone, because the release happens during rendering.
    rig.render(256);
    EXPECT_EQ(rig.sampler.pendingReleases(), 0);

    // The same name keeps the item without loading; an empty or failing name keeps it too.
    X7ContentItem* b = rig.sampler.content();
    // The length includes the terminating zero: 2 for "b", 1 for the empty name. getChunk below
    // reports its size the same way.
    EXPECT_TRUE(rig.sampler.setChunk(Sampler::ContentIndex, "b", 2));
    EXPECT_EQ(rig.sampler.content(), b);
    EXPECT_FALSE(rig.sampler.setChunk(Sampler::ContentIndex, "", 1));
    EXPECT_FALSE(rig.sampler.setChunk(Sampler::ContentIndex, "/nonexistent/none.wav", 22));
    EXPECT_EQ(rig.sampler.content(), b);
    int size = 0;
    const char* name = static_cast<const char*>(rig.sampler.getChunk(Sampler::ContentIndex, size));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(size, 2);
}

TEST(Sampler, WithoutContentNotesStartNoVoice)
{
    Rig rig;
    rig.send(0x90, 60, 100);
    EXPECT_EQ(rig.voiceCount(), 0);
    // Starts at 1 to show that the call itself sets it to 0.
    int size = 1;
    EXPECT_EQ(rig.sampler.getChunk(Sampler::ContentIndex, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(SynthModulation, SlotDepthAndModeFollowDestinationSourceAndModifier)
{
    // Rows of a slot: source, modifier, amount, destination, depth (list steps 32, 50, 19).
    struct Case
    {
        int source, modifier, destination;
        float depth;
        // The depth after conversion for its destination. Pitch uses natural logarithms, where
        // 0.6931 is a factor of two, and the LFO rate likewise, where 2.3026 is a factor of ten.
        // Cutoff at 0.75 gives 2x - 1 = 0.5 and so 3.80045 * 0.5625 = 2.13775.
        float scaled;
        // For the Amp destination this tells how source and modifier are ranged. A function
        // modifier contributes its own number plus 256 with a unipolar source or 512 with a
        // bipolar one: 35 becomes 291 or 547. On Pitch the number stands alone.
        int mode;
    } cases[] = {
        {26, 0, 2, 1.0f, 0.6931472f, 0},   // Vel → Pitch: one octave up
        {26, 0, 2, 0.0f, -0.6931472f, 0},  // and down
        {26, 0, 3, 1.0f, 7.6009f, 0},      // Cutoff: the full range
        {26, 0, 3, 0.75f, 2.1377532f, 0},  // 3.80045·(0.5 + 0.5⁴)
        {26, 0, 15, 1.0f, 2.302585f, 0},   // LFO 3 Rate: a factor of 10
        {26, 0, 6, 0.25f, -0.5f, 0},       // Pan: 2x − 1
        {26, 0, 5, 1.0f, 1.0f, 2},         // Amp, unipolar source
        {1, 0, 5, 1.0f, 1.0f, 1},          // Amp, bipolar source
        {28, 0, 5, 1.0f, 1.0f, 0},         // Amp, pitch-like source
        {28, 1, 5, 1.0f, 1.0f, 1},         // pitch-like | bipolar modifier
        {26, 35, 5, 1.0f, 1.0f, 35 + 256}, // function modifier, unipolar
        {1, 35, 5, 1.0f, 1.0f, 35 + 512},  // function modifier, bipolar
        {26, 44, 2, 1.0f, 0.6931472f, 44}, // function on another destination
    };
    for (const Case& c : cases) {
        Rig rig;
        const int first = X7Synth::FirstModulationRow;
        // Slots take five rows each, so the fourth begins at row 15 and is read back as index 3.
        rig.engine(first + 15, float(c.source) / 32.0f); // slot 4
        rig.engine(first + 16, float(c.modifier) / 50.0f);
        rig.engine(first + 18, float(c.destination) / 19.0f);
        rig.engine(first + 19, c.depth);
        const X7Synth::ModSlot& m = rig.sampler.modSlot(3);
        EXPECT_EQ(m.source, c.source);
        EXPECT_EQ(m.destination, c.destination);
        EXPECT_NEAR(m.depth, c.scaled, 1e-4) << c.source << " " << c.destination;
        EXPECT_EQ(m.mode, c.mode) << c.source << " " << c.modifier << " " << c.destination;
        // This is the position of the last slot in use, not a count: slot 4 is the only one
        // filled, yet the result is 4. Clearing its destination brings it to 0.
        EXPECT_EQ(rig.sampler.activeSlots(), 4);
        rig.engine(first + 18, 0.0f);
        EXPECT_EQ(rig.sampler.activeSlots(), 0);
    }
}

TEST(SynthModulation, VelocityToPitchRaisesTheLoudNoteAnOctave)
{
    const int velocities[] = {1, 127};
    const double hertz[] = {441.0, 882.0};
    for (int i = 0; i < 2; ++i) {
        Rig rig;
        rig.sampler.installContent(makeMap(makeSample(sine(100, 1000), true), 60), "map");
        rig.engine(X7Synth::FirstModulationRow, 26.0f / 32.0f);    // Vel
        rig.engine(X7Synth::FirstModulationRow + 3, 2.0f / 19.0f); // → Pitch
        rig.engine(X7Synth::FirstModulationRow + 4, 1.0f);         // +1 octave
        // Velocity 1 leaves the pitch at the root's 441 Hz, and 127 applies the full depth of one
        // octave, giving 882.
        rig.send(0x90, 60, uint8_t(velocities[i]));
        EXPECT_NEAR(risingCrossings(rig.render(4096 + 44100), 4096), hertz[i], hertz[i] * 0.01 + 1.0);
    }
}

TEST(Sampler, StereoSixteenBitFramesReachTheirOwnSides)
{
    Rig rig;
    auto* s = new Sample("stereo.wav");
    const int frames = 1000;
    auto* bytes = new uint8_t[size_t(frames) * 4];
    for (int i = 0; i < frames; ++i) {
        // Each frame is two 16-bit values, four bytes. The sides differ in size and sign, so
        // swapped or mixed channels change the result.
        const int16_t lr[2] = {16384, -8192}; // 0.5 and -0.25
        std::memcpy(bytes + 4 * i, lr, 4);
    }
    s->setData(bytes, frames * 4);
    s->channels = 2;
    s->bitDepth = 16;
    s->frames = frames;
    s->loopEnd = frames;
    s->loopLength = frames;
    rig.sampler.installContent(s, "stereo");
    rig.send(0x90, 60, 127);
    const std::vector<float> left = rig.render(8192);
    const float l = left.back(), r = rig.right.back();
    EXPECT_GT(l, 0.01f);
    // The ratio cancels whatever gain the voice applies: -8192 / 16384 = -0.5.
    EXPECT_NEAR(r / l, -0.5f, 0.01f);
}

TEST(Sampler, PitchHoldsAtAnotherOutputRate)
{
    Rig rig;
    // The rate is changed on the stream first and the stream is then handed over again, so the
    // sampler sees the new value before the note starts.
    rig.stream.setSampleRate(48000.0f);
    rig.sampler.setStreamInfo(&rig.stream);
    rig.sampler.installContent(makeMap(makeSample(sine(100, 1000), true), 60), "map");
    rig.send(0x90, 72, 100);
    // 882 Hz over one second at 48 kHz.
    EXPECT_NEAR(risingCrossings(rig.render(4096 + 48000), 4096), 882.0, 10.0);
}

TEST(Sampler, DelayHoldsTheVoiceBackAndGlideSlidesToTheNewNote)
{
    {
        Rig rig;
        rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "dc");
        rig.engine(19, 0.3f);
        // The curve gives seconds, turned into frames at 44100 Hz. The check that follows keeps
        // the delay longer than one 256-frame block, so it has to carry over a block boundary.
        const int wait = int(EnvelopeParams::timeCurve(0.3f) * 44100.0f);
        ASSERT_GT(wait, 300);
        rig.send(0x90, 60, 100);
        const std::vector<float> out = rig.render(wait + 2048);
        // Stays at -1 if nothing sounds, which fails the comparison with the expected frame.
        int first = -1;
        for (size_t i = 0; i < out.size() && first < 0; ++i)
            if (std::fabs(out[i]) > 1e-7f)
                first = int(i);
        EXPECT_NEAR(first, wait, 1);
    }
    {
        Rig rig;
        rig.sampler.installContent(makeMap(makeSample(sine(100, 1000), true), 60), "map");
        rig.engine(9, 1.0f);  // mono
        rig.engine(25, 1.0f); // glide on
        rig.engine(26, 0.2f); // a short glide
        rig.send(0x90, 60, 100);
        rig.render(4096);
        rig.send(0x90, 72, 100);
        const std::vector<float> out = rig.render(44100);
        // 2205 frames are a twentieth of a second, in which 882 Hz gives 44.1 crossings and 441 Hz
        // about 22. Fewer than 40 means the pitch has not arrived yet; the last 2205 frames must
        // show the full count.
        const std::vector<float> early(out.begin(), out.begin() + 2205);
        const std::vector<float> late(out.end() - 2205, out.end());
        EXPECT_LT(risingCrossings(early, 0), 40); // still on its way up from 441 Hz
        EXPECT_NEAR(risingCrossings(late, 0), 44.1, 2.0);
    }
}

TEST(Sampler, ReplacementIsRefusedWhileEveryReplacedItemStillSounds)
{
    Rig rig;
    ASSERT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "0"));
    for (int i = 1; i <= Sampler::PendingCapacity; ++i) {
        // Each pass starts a note on the current item and then replaces that item, so each of the
        // replaced items keeps a sounding voice and its place on the pending list.
        rig.send(0x90, uint8_t(40 + i), 100); // a voice on the item about to be replaced
        rig.render(256);
        const std::string name = std::to_string(i);
        ASSERT_TRUE(
            rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), name.c_str()));
    }
    EXPECT_EQ(rig.sampler.pendingReleases(), Sampler::PendingCapacity);
    // The current item now has a voice as well, so replacing it would need a place on the list
    // that is already full.
    rig.send(0x90, 70, 100);
    rig.render(256);
    X7ContentItem* current = rig.sampler.content();
    EXPECT_FALSE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "late"));
    EXPECT_EQ(rig.sampler.content(), current);
    int size = 0;
    // The name must still be that of the last accepted item; a refused installation may change
    // neither the content nor its name.
    EXPECT_STREQ(static_cast<const char*>(rig.sampler.getChunk(Sampler::ContentIndex, size)), "8");
    // Once the voices end, the slots free and a replacement is taken again.
    rig.send(0xB0, 120, 0);
    for (int i = 0; i < 64 && rig.voiceCount() > 0; ++i)
        rig.render(256);
    // Leaves one block for each pending item and one to spare.
    for (int i = 0; i < Sampler::PendingCapacity + 1; ++i)
        rig.render(256);
    EXPECT_EQ(rig.sampler.pendingReleases(), 0);
    EXPECT_TRUE(rig.sampler.installContent(makeSample(std::vector<float>(1000, 0.5f), true), "late"));
}
