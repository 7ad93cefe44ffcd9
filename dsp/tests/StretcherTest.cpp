// The Stretcher as a patch drives it: a sample loaded through the content cache, notes in,
// blocks rendered, grains counted where the reader finishes a crossfade.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/WaveformOverview.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

// Plays generated sine files whose length and pitch are known, so expected positions and grain
// spacings can be worked out by hand. One fixture holds the stream, voice pool, patch and cache
// that the unit points to; its helpers send single events, render into shared buffers and read
// voice fields directly. Content goes in before the notes that play it. Replacing a sample under a
// playing voice is the delicate path: the old sample waits, a rendered block finds it unused, and
// idle then gives it back.
constexpr uint32_t BeatTag = 0x42337461, PitchTag = 0x50697441;

// GoogleTest builds a fresh fixture for each test, so no parameter, voice or file carries over.
// Members are destroyed in reverse order of declaration, which keeps the stream, pool, patch and
// cache alive longer than the unit that points to them.
struct StretcherRig : ::testing::Test
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<X7VoiceManager> pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    std::unique_ptr<Stretcher> unit;
    std::vector<float> left, right;

    // A test may call this again for another rate after SetUp. The assignment destroys the former
    // unit before the new one attaches to the patch. The pool is put into the patch before
    // attaching, and the cache is set before the first load.
    void make(float rate = 44100.0f, int block = 256)
    {
        stream.setSampleRate(rate);
        stream.setBlockSize(block);
        stream.setTempo(120.0);
        patch.pool = pool.get();
        unit = std::make_unique<Stretcher>(nullptr, &stream);
        unit->attachToPatch(&patch);
        unit->setContentCache(&cache);
    }
    void SetUp() override { make(); }
    void TearDown() override { unit.reset(); }

    // Each channel carries the same 16-bit sine. The peak of 12000 is also what the overview test
    // computes its scale from, so the two numbers have to change together.
    std::string wav(const std::string& name, int frames, int channels, double hz, int rate = 44100)
    {
        Bytes pcm;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                putLe(pcm, uint16_t(int16_t(12000.0 * std::sin(2.0 * M_PI * hz * f / rate))), 2);
        const Bytes bytes = wavFile(cat({chunk("fmt ", fmtBody(1, channels, rate, 16)), chunk("data", pcm)}));
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    bool load(const std::string& path)
    {
        return unit->setChunk(Stretcher::Content, path.c_str(), int(path.size()) + 1);
    }
    void note(uint8_t status, uint8_t n, uint8_t velocity = 100)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, n, velocity);
        unit->midiEvent(&e, 0);
    }
    void render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        float* o[2] = {left.data(), right.data()};
        int flags = wzDSP::OutputSilent;
        unit->process(nullptr, o, frames, &flags, 0);
    }
    // Covers the left channel of the latest render only. That render needs at least one frame,
    // since an empty buffer would divide zero by zero.
    double rms() const
    {
        double s = 0;
        for (float v : left)
            s += double(v) * v;
        return std::sqrt(s / double(left.size()));
    }
    // Output frames between crossfade completions of the first voice, rendered frame by frame.
    double crossfadeSpacing(int frames)
    {
        // Holds the frames at which the phase fell below its previous value, which is how a
        // finished crossfade shows. Rendering single frames places each mark exactly. A voice must
        // be playing on entry, because the first phase is read without a check.
        std::vector<int> at;
        float last = unit->voices->unitData<Stretcher::Voice>()->reader.phase;
        for (int i = 0; i < frames && unit->voices; ++i) {
            render(1);
            const float p = unit->voices->unitData<Stretcher::Voice>()->reader.phase;
            if (p < last)
                at.push_back(i);
            last = p;
        }
        if (at.size() < 3)
            return 0.0;
        // The first interval is left out of the average. Marks at 10, 190, 373 and 557 give (557 -
        // 190) / 2 = 183.5; two marks would leave nothing to divide by, hence the test for three
        // above.
        return double(at.back() - at[1]) / double(at.size() - 2);
    }
    int32_t intChunk(uint32_t id)
    {
        int size = 0;
        const void* p = unit->getChunk(id, size);
        EXPECT_EQ(size, 4);
        return p ? *static_cast<const int32_t*>(p) : -1;
    }
};

} // namespace

// The metadata is looked up straight after load, with no render or idle between, so both analyses
// must be finished when setChunk returns.
TEST_F(StretcherRig, LoadAttachesAnalysesAndTempoGivesBeatsAndSpeed)
{
    const std::string path = wav("loop.wav", 4 * 44100, 2, 220.0);
    ASSERT_TRUE(load(path));
    const Sample* s = unit->sample();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->findMetadata(BeatTag), nullptr);
    EXPECT_NE(s->findMetadata(PitchTag), nullptr);
    EXPECT_EQ(unit->view().frames, 4 * 44100);
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(unit->getChunk(Stretcher::Content, size)), path.c_str());

    // 0.12 acts as 120 BPM: 4 seconds hold 4 * 120 / 60 = 8 beats, or 32 sixteenths.
    unit->setParameterValue(Stretcher::Tempo, 0.12f);
    float beats = 0;
    std::memcpy(&beats, unit->getChunk(Stretcher::BeatsChunk, size), 4);
    EXPECT_NEAR(beats, 8.0f, 1e-3);
    float sixteenths = 0;
    std::memcpy(&sixteenths, unit->getChunk(Stretcher::SixteenthsChunk, size), 4);
    EXPECT_NEAR(sixteenths, 32.0f, 1e-2);
    EXPECT_NEAR(unit->speed(), 1.0f, 1e-5) << "synced at host 120";
    // The stream changes first, then the unit is told; the synced speed becomes 60 / 120 = 0.5.
    stream.setTempo(60.0);
    unit->tempoChanged(wzDSP::TempoChange);
    EXPECT_NEAR(unit->speed(), 0.5f, 1e-5);
    // With sync off the parameter alone decides: 0.75 gives 1.5, and the host tempo of 60 no
    // longer counts.
    unit->setParameterValue(Stretcher::TempoSync, 0.0f);
    unit->setParameterValue(Stretcher::Speed, 0.75f);
    EXPECT_NEAR(unit->speed(), 1.5f, 1e-5);

    int n = 0;
    // This chunk hands over a reference object that the caller has to delete, unlike the Content
    // string above, which is only read.
    auto* used =
        static_cast<X7ContentReference*>(const_cast<void*>(unit->getChunk(Stretcher::UsedContentChunk, n)));
    ASSERT_NE(used, nullptr);
    EXPECT_STREQ(used->path, path.c_str());
    delete used;
}

// A failed load changes the reported path but not the loaded sample, so Content and sample()
// disagree until the next good load clears the missing state.
TEST_F(StretcherRig, FailedPathIsMissingContentAndNamedByX7ms)
{
    const std::string good = wav("good.wav", 22050, 1, 440.0);
    ASSERT_TRUE(load(good));
    const std::string bad = dir.filePath("absent.wav").toStdString();
    EXPECT_FALSE(load(bad));
    EXPECT_STREQ(unit->missingContent(), bad.c_str());
    EXPECT_NE(unit->sample(), nullptr) << "the previous sample keeps playing";
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(unit->getChunk(Stretcher::Content, size)), bad.c_str());
    auto* missing =
        static_cast<X7ContentReference*>(const_cast<void*>(unit->getChunk(Stretcher::MissingChunk, size)));
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->path, bad.c_str());
    delete missing;
    ASSERT_TRUE(load(good));
    EXPECT_EQ(unit->missingContent(), nullptr);
    EXPECT_EQ(unit->getChunk(Stretcher::MissingChunk, size), nullptr);
}

TEST_F(StretcherRig, PlayPositionChunkAndViewVersions)
{
    ASSERT_TRUE(load(wav("pos.wav", 176400, 1, 300.0)));
    EXPECT_EQ(intChunk(Stretcher::PositionChunk), 0) << "nothing plays";
    unit->setParameterValue(Stretcher::Mode, 1.0f); // Varispeed
    note(0x10, 60);
    render(1);
    EXPECT_EQ(intChunk(Stretcher::PositionChunk), 1);
    note(0xB0, 120, 0);
    render(256);
    // 0.9999 of 176400 frames leaves about 18 frames to the end, so the position is read after a
    // single frame; a full block would run past the end.
    unit->setParameterValue(Stretcher::Start, 0.9999f);
    note(0x10, 60);
    render(1);
    EXPECT_EQ(intChunk(Stretcher::PositionChunk), 32);

    int size = 0;
    const int32_t* caps = static_cast<const int32_t*>(unit->getChunk(Stretcher::CapabilitiesChunk, size));
    ASSERT_EQ(size, 20);
    EXPECT_EQ(caps[0], 3);
    EXPECT_EQ(caps[4], 0);

    // The view: version 1.0 natively or byte-reversed; any other version is refused.
    double view[5] = {1.0, 0.25, 0.75, 0.5, 1.0};
    // The chunk is six doubles long. The array fills five, and the sixth stays zero, which reads
    // the same in either byte order.
    unsigned char bytes[48] = {};
    std::memcpy(bytes, view, 40);
    EXPECT_TRUE(unit->setChunk(Stretcher::ViewData, bytes, 48));
    EXPECT_DOUBLE_EQ(unit->view().regionStart, 0.25);
    for (int d = 0; d < 5; ++d)
        std::reverse(bytes + 8 * d, bytes + 8 * d + 8);
    view[1] = 0.5;
    EXPECT_TRUE(unit->setChunk(Stretcher::ViewData, bytes, 48));
    EXPECT_DOUBLE_EQ(unit->view().regionEnd, 0.75);
    view[0] = 2.0;
    std::memcpy(bytes, view, 40);
    EXPECT_FALSE(unit->setChunk(Stretcher::ViewData, bytes, 48));
    const unsigned char badCurve[12] = {};
    EXPECT_FALSE(unit->setChunk(Stretcher::LevelCurve, badCurve, 12));
}

TEST(StretcherRootKey, FoldsIntoTheMiddleOctaves)
{
    // Keys move by whole octaves, and these rows land between 52 and 67. That span is wider than
    // an octave, so the choice shows: 40 rises two octaves to 64 although one would give 52, while
    // 52 itself stays put and 68 drops one octave to 56.
    const int table[][2] = {{0, 60},  {4, 64},  {40, 64}, {41, 53}, {52, 52},
                            {67, 67}, {68, 56}, {80, 56}, {127, 67}};
    for (const auto& row : table)
        EXPECT_EQ(Stretcher::foldRootKey(row[0]), row[1]) << row[0];
}

TEST_F(StretcherRig, VocoderCrossfadesAtMiddleCWhateverTheSample)
{
    make(48000.0f, 256);
    ASSERT_TRUE(load(wav("voice.wav", 88200, 1, 150.0)));
    unit->setParameterValue(Stretcher::Mode, 0.5f); // Vocoder
    unit->idle();
    note(0x10, 60);
    ASSERT_NE(unit->voices, nullptr);
    ASSERT_EQ(unit->voices->unitData<Stretcher::Voice>()->mode, Stretcher::Vocoder);
    // One period of middle C is 183.5 output frames at 48 kHz. Following the 150 Hz sample instead
    // would give 320, so the two cases cannot be confused.
    EXPECT_NEAR(crossfadeSpacing(4000), 48000.0 / 261.62558, 1.0);
}

TEST_F(StretcherRig, MonophonicOctaveUpCrossfadesEveryHalfPeriod)
{
    ASSERT_TRUE(load(wav("a3.wav", 88200, 1, 220.0)));
    unit->setParameterValue(Stretcher::Mode, 0.25f);  // Monophonic
    unit->setParameterValue(Stretcher::Pitch, 0.75f); // +12
    note(0x10, 60);
    ASSERT_EQ(unit->voices->unitData<Stretcher::Voice>()->mode, Stretcher::Monophonic);
    // A 220 Hz period is 200.5 frames at 44.1 kHz. An octave up uses up the sample's periods twice
    // as fast, so a crossfade comes every 100.2 frames.
    EXPECT_NEAR(crossfadeSpacing(4000), 44100.0 / 220.0 / 2.0, 3.0);
}

TEST_F(StretcherRig, EveryModeRendersAndVarispeedSchedulesNoGrains)
{
    ASSERT_TRUE(load(wav("tone.wav", 88200, 2, 330.0)));
    unit->setParameterValue(Stretcher::LoopMode, 1.0f);
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        unit->setParameterValue(Stretcher::Mode, float(mode) / 4.0f);
        unit->idle();
        note(0x10, 60);
        ASSERT_NE(unit->voices, nullptr);
        EXPECT_EQ(unit->voices->unitData<Stretcher::Voice>()->mode, mode);
        render(256);
        render(2048);
        EXPECT_GT(rms(), 0.01) << "the voice sounds";
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v));
        if (mode == Stretcher::Varispeed) {
            const SampleReader& r = unit->voices->unitData<Stretcher::Voice>()->reader;
            EXPECT_EQ(r.rate, 0.0f);
            EXPECT_EQ(r.phase, -0.5f) << "no crossfade ever ran";
        }
        note(0xB0, 120, 0);
        // A killed voice may need several blocks to fade. The limit of 40 blocks, 10240 frames,
        // keeps a voice that never ends from hanging the test.
        for (int i = 0; i < 40 && unit->voices; ++i)
            render(256);
        EXPECT_EQ(unit->voices, nullptr) << "a killed voice goes back to the pool";
    }
}

TEST_F(StretcherRig, ReplacedSampleIsReleasedOnlyAfterItsLastVoice)
{
    ASSERT_TRUE(load(wav("first.wav", 44100, 1, 200.0)));
    const Sample* first = unit->sample();
    // The one count is the unit's own. Voices add none: it is still 1 below while a note plays, so
    // the count alone does not show whether a sample is in use.
    EXPECT_EQ(first->refCount, 1);
    unit->setParameterValue(Stretcher::LoopMode, 1.0f);
    unit->setParameterValue(Stretcher::Mode, 1.0f);
    note(0x10, 60);
    render(256);
    ASSERT_TRUE(load(wav("second.wav", 44100, 1, 300.0)));
    EXPECT_EQ(unit->pendingReleases(), 1);
    for (int i = 0; i < 3; ++i) {
        render(256);
        unit->idle();
    }
    EXPECT_EQ(unit->pendingReleases(), 1) << "a voice still reads the first sample";
    EXPECT_EQ(first->refCount, 1);
    note(0xB0, 120, 0);
    for (int i = 0; i < 40 && unit->voices; ++i)
        render(256);
    ASSERT_EQ(unit->voices, nullptr);
    render(256); // the block after the last voice sees the sample unused
    // Rendering finds the sample unused, but idle does the release, so both calls are needed in
    // this order. Reading the count afterwards relies on the cache keeping the object at zero.
    unit->idle();
    EXPECT_EQ(unit->pendingReleases(), 0);
    EXPECT_EQ(first->refCount, 0) << "given back to the cache once unused";
}

TEST_F(StretcherRig, MonophonicSecondNoteGlidesAndReleaseReturnsToTheFirst)
{
    ASSERT_TRUE(load(wav("mono.wav", 88200, 1, 220.0)));
    unit->setParameterValue(Stretcher::Mode, 0.25f);
    note(0x10, 60);
    render(256);
    note(0x10, 67);
    ASSERT_EQ(unit->voiceCount, 1) << "no second voice, no new attack";
    // The held voice is retuned instead: 67 - 60 = 7 semitones. Since it stays the same voice, d
    // remains valid through the releases below.
    const auto* d = unit->voices->unitData<Stretcher::Voice>();
    EXPECT_FLOAT_EQ(d->noteOffset, 7.0f);
    note(0x80, 67, 64);
    EXPECT_FLOAT_EQ(d->noteOffset, 0.0f);
    EXPECT_EQ(unit->voices->state, X7Voice::Held);

    // Sustain pedal: note off holds, pedal up releases.
    note(0xB0, 64, 127);
    note(0x80, 60, 64);
    EXPECT_EQ(unit->voices->state, X7Voice::Sustained);
    // MIDI counts pedal values below 64 as up, so 10 releases the voice just as 0 would.
    note(0xB0, 64, 10);
    EXPECT_EQ(unit->voices->state, X7Voice::Released);
}

TEST_F(StretcherRig, CatchUpNoteStartsLaterInTheSampleOrIsDropped)
{
    ASSERT_TRUE(load(wav("catch.wav", 44100, 1, 220.0)));
    unit->setParameterValue(Stretcher::Mode, 1.0f);
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x60, 60, 100);
    // A negative duration tells how many beats late the note is. At 120 BPM a beat lasts 0.5 s, so
    // -1 starts 22050 frames into the sample.
    NoteEvent::setFloat(e.bytes, NoteEvent::DurationAt, -1.0f);
    unit->midiEvent(&e, 0);
    ASSERT_NE(unit->voices, nullptr);
    EXPECT_NEAR(unit->voices->unitData<Stretcher::Voice>()->position, 22050.0, 0.01);
    note(0xB0, 120, 0);
    for (int i = 0; i < 40 && unit->voices; ++i)
        render(256);
    // 2.5 beats are 55125 frames, past the 44100 the sample has. The old voice had to end first,
    // or the last check would find it.
    NoteEvent::setFloat(e.bytes, NoteEvent::DurationAt, -2.5f);
    EXPECT_FALSE(unit->processMidi(&e, 0)) << "a start past the end is not played";
    EXPECT_EQ(unit->voices, nullptr);
}

TEST_F(StretcherRig, ShortLoopsKeyPanAndCyclicGrainLength)
{
    ASSERT_TRUE(load(wav("short.wav", 1000, 1, 441.0)));
    unit->setParameterValue(Stretcher::LoopMode, 1.0f);
    unit->setParameterValue(Stretcher::Mode, 1.0f); // Varispeed: several voices
    // A 40-frame loop ending at frame 1000 plays as 44 frames; ending at frame 40 it does not loop.
    const struct
    {
        double loopEnd, loopLength;
        int length;
        bool looping;
    } loops[] = {{1.0, 0.04, 44, true}, {0.04, 0.04, 0, false}};
    for (const auto& row : loops) {
        // The fourth and fifth values are loop length and loop end as fractions of the sample:
        // 0.04 of 1000 frames is 40. Ending at 1.0 the loop covers frames 960 to 1000; ending at
        // 0.04 it would begin at frame 0.
        double view[6] = {1.0, 0.0, 1.0, row.loopLength, row.loopEnd, 0.0};
        ASSERT_TRUE(unit->setChunk(Stretcher::ViewData, view, 48));
        note(0x10, 60);
        const auto* d = unit->voices->unitData<Stretcher::Voice>();
        EXPECT_EQ(d->looping, row.looping) << row.loopEnd;
        EXPECT_EQ(d->loopLength, row.length) << row.loopEnd;
    }

    // Key Pan Alt: -0.5, +0.5, -0.5 for successive notes.
    unit->setParameterValue(Stretcher::KeyPan, 11.0f / 12.0f);
    float offsets[3];
    for (float& o : offsets) {
        note(0x10, 62);
        o = unit->voices->unitData<Stretcher::Voice>()->panOffset;
    }
    EXPECT_FLOAT_EQ(offsets[0], -0.5f);
    EXPECT_FLOAT_EQ(offsets[1], 0.5f);
    EXPECT_FLOAT_EQ(offsets[2], -0.5f);
}

TEST_F(StretcherRig, CyclicGrainsOfTheDefaultWindowLastAbout44ms)
{
    ASSERT_TRUE(load(wav("cyc.wav", 88200, 1, 300.0)));
    unit->setParameterValue(Stretcher::Mode, 0.75f); // Cyclic
    unit->setParameterValue(Stretcher::Window, 0.67f);
    note(0x10, 60);
    ASSERT_EQ(unit->voices->unitData<Stretcher::Voice>()->mode, Stretcher::Cyclic);
    // 44.1 ms at 44.1 kHz are 1944.8 frames, so 20000 frames hold about ten grains.
    EXPECT_NEAR(crossfadeSpacing(20000), 44.1e-3 * 44100.0, 10.0);
}

TEST_F(StretcherRig, TinySamplesPlayInEveryModeWithoutFault)
{
    // Twelve frames are far shorter than one block, so an unlooped voice may end inside the first
    // render. For that reason no check expects a voice to be there after the note, and the kill
    // loop accepts an empty list.
    ASSERT_TRUE(load(wav("tiny.wav", 12, 2, 2000.0)));
    for (int looped = 0; looped < 2; ++looped) {
        unit->setParameterValue(Stretcher::LoopMode, float(looped));
        for (int mode = 0; mode < 5; ++mode) {
            SCOPED_TRACE(mode);
            unit->setParameterValue(Stretcher::Mode, float(mode) / 4.0f);
            unit->idle();
            note(0x10, 60 + mode);
            render(256);
            for (float v : left)
                ASSERT_TRUE(std::isfinite(v));
            note(0xB0, 120, 0);
            for (int i = 0; i < 40 && unit->voices; ++i)
                render(256);
            EXPECT_EQ(unit->voices, nullptr);
        }
    }
}

TEST_F(StretcherRig, ManyReplacementsWhileAVoicePlaysWaitAndAreAllReleased)
{
    std::vector<const Sample*> loaded;
    ASSERT_TRUE(load(wav("s0.wav", 4410, 1, 200.0)));
    loaded.push_back(unit->sample());
    unit->setParameterValue(Stretcher::LoopMode, 1.0f);
    unit->setParameterValue(Stretcher::Mode, 1.0f);
    note(0x10, 60); // plays the first sample on and on
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(load(wav("s" + std::to_string(i) + ".wav", 4410, 1, 200.0 + i)));
        loaded.push_back(unit->sample());
    }
    // The first sample is still being played; the other eleven were replaced before any voice read
    // them.
    EXPECT_EQ(unit->pendingReleases(), 12);
    for (int pass = 0; pass < 2; ++pass) {
        render(256);
        unit->idle();
    }
    EXPECT_EQ(loaded[0]->refCount, 1) << "still played";
    EXPECT_EQ(unit->pendingReleases(), 1);
    note(0xB0, 120, 0);
    for (int i = 0; i < 40 && unit->voices; ++i)
        render(256);
    render(256);
    unit->idle();
    EXPECT_EQ(unit->pendingReleases(), 0);
    // The last entry is skipped because the unit still has it loaded and keeps its reference.
    for (size_t i = 0; i + 1 < loaded.size(); ++i)
        EXPECT_EQ(loaded[i]->refCount, 0) << i;
}

TEST_F(StretcherRig, RelocationReloadsTheNamedSampleKeepingItsRegion)
{
    const std::string a = wav("a.wav", 4410, 1, 200.0), b = wav("b.wav", 8820, 1, 300.0);
    ASSERT_TRUE(load(a));
    double view[6] = {1.0, 0.25, 0.75, 0.5, 1.0, 0.0};
    ASSERT_TRUE(unit->setChunk(Stretcher::ViewData, view, 48));
    // The record is the old path, then the new one, each ended by a zero. Both zeros are part of
    // the std::string, so size() counts them.
    std::string record = a + '\0' + b + '\0';
    EXPECT_TRUE(unit->setChunk(Stretcher::RelocateChunk, record.data(), int(record.size())));
    EXPECT_EQ(unit->view().frames, 8820);
    EXPECT_DOUBLE_EQ(unit->view().regionStart, 0.25);
    EXPECT_DOUBLE_EQ(unit->view().regionEnd, 0.75);
    record = a + '\0' + b + '\0';
    EXPECT_FALSE(unit->setChunk(Stretcher::RelocateChunk, record.data(), int(record.size())))
        << "a path the unit does not use";
}

TEST_F(StretcherRig, TheOverviewChunkAnswersTheSamplesOverview)
{
    int size = -1;
    EXPECT_EQ(unit->getChunk(Stretcher::OverviewChunk, size), nullptr);
    EXPECT_EQ(size, 0);
    ASSERT_TRUE(load(wav("tone.wav", 44100, 2, 220.0)));
    const void* answer = unit->getChunk(Stretcher::OverviewChunk, size);
    ASSERT_TRUE(answer);
    ASSERT_EQ(size, int(sizeof(void*)));
    const auto* overview = *static_cast<const WaveformOverview* const*>(answer);
    ASSERT_TRUE(overview);
    // Integer division makes 88200 / 80 equal 1102, so 1103 bins are expected.
    EXPECT_EQ(overview->binCount(), 44100 * 2 / 80 + 1);
    // 12000 of 32768 at the top: shown larger by the square root of the peak.
    EXPECT_NEAR(overview->scale(), 1.0f / std::sqrt(12000.0f / 32768.0f), 0.01f);
    // The overview is kept in the sample's metadata, so repeated requests return the same object.
    EXPECT_EQ(unit->sample()->findMetadata(WaveformOverview::Tag), overview);
    unit->getChunk(Stretcher::OverviewChunk, size);
    EXPECT_EQ(*static_cast<const WaveformOverview* const*>(unit->getChunk(Stretcher::OverviewChunk, size)),
              overview);
}
