// The slice player as a patch drives it: a loop loaded through the content cache, its slices
// given as a slice list, notes in, blocks rendered and the sounding slice told by its pitch.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

constexpr int SliceFrames = 11025; // half a beat at 120 bpm
constexpr int Slices = 4;

// Slice k of the fixture loop is a sine of 300·(k + 1) Hz.
double sliceHz(int k)
{
    // 300, 600, 900 and 1200 Hz fit a whole number of cycles into a quarter of a second, so
    // neighbouring slices join without a jump. The wide spacing lets a rough pitch measurement
    // tell them apart.
    return 300.0 * (k + 1);
}

// Gives each test a loaded four-slice player. The player uses the cache, stream and voices by
// pointer, so it is declared after them and released first. Helpers taking an optional player act
// on the fixture's own one when it is left out.
struct SliceRig : ::testing::Test
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<X7VoiceManager> pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    std::unique_ptr<SlicePlayer> unit;
    std::vector<float> left, right;
    std::string loop;

    void SetUp() override
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setTempo(120.0);
        patch.pool = pool.get();
        // The patch must have its pool before the player is attached to it, and the sample is
        // loaded before the slice list that refers to its frames.
        unit = make();
        loop = wav("loop.wav", 1);
        ASSERT_TRUE(load(loop));
        ASSERT_TRUE(setList(listText(Slices)));
    }
    void TearDown() override { unit.reset(); }

    std::unique_ptr<SlicePlayer> make()
    {
        auto u = std::make_unique<SlicePlayer>(nullptr, &stream);
        u->attachToPatch(&patch);
        u->setContentCache(&cache);
        // The filter is switched off so that pitch and level can be measured on the plain sample;
        // the filter test turns it on again.
        u->setParameterValue(SlicePlayer::FiltOn, 0.0f);
        return u;
    }
    std::string wav(const std::string& name, int channels)
    {
        // Every channel gets the same samples, with a peak of 12000 out of 32767. The file object
        // closes when the function returns, so the data is on disk before a caller loads the path.
        Bytes pcm;
        for (int k = 0; k < Slices; ++k)
            for (int f = 0; f < SliceFrames; ++f)
                for (int c = 0; c < channels; ++c)
                    putLe(pcm, uint16_t(int16_t(12000.0 * std::sin(2.0 * M_PI * sliceHz(k) * f / 44100.0))),
                          2);
        const Bytes bytes =
            wavFile(cat({chunk("fmt ", fmtBody(1, channels, 44100, 16)), chunk("data", pcm)}));
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    bool load(const std::string& path, SlicePlayer* u = nullptr)
    {
        // The size counts the terminating zero, as it does for the slice list below.
        return (u ? u : unit.get())->setChunk(SlicePlayer::Content, path.c_str(), int(path.size()) + 1);
    }
    // Slices of SliceFrames each, half a beat apart; tags low, mid, high, mid...
    static std::string listText(int count, int frames = SliceFrames)
    {
        // Beats are written in millionths, tail and level in thousandths. Slice 1 becomes "500000
        // 11025 11025 22050 22050 500 1 500 0": it starts at beat 0.5, covers frames 11025 to
        // 22050, has tail 0.5, tag 1 and level 0.5, and is not muted.
        std::string t = "v30 " + std::to_string(count) + " slices " + std::to_string(count * 500000) +
                        " uBeats: uBeat cue start end rev tail tag lev mute path";
        for (int k = 0; k < count; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "\r\n%8d %6d %6d %6d %6d %d %d %d %d\tloop.wav", k * 500000,
                          k * frames, k * frames, (k + 1) * frames, (k + 1) * frames, 500,
                          k == 0   ? 0
                          : k == 2 ? 2
                                   : 1,
                          500, 0);
            t += line;
        }
        return t;
    }
    bool setList(const std::string& text, SlicePlayer* u = nullptr)
    {
        return (u ? u : unit.get())->setChunk(SlicePlayer::SliceInfo, text.c_str(), int(text.size()) + 1);
    }
    void event(uint8_t status, uint8_t note, uint8_t velocity = 100, int32_t sliceNumber = 0,
               bool cut = false)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        e.bytes[NoteEvent::CutFlagAt] = cut;
        // Slice numbers count from 1, and 0 leaves the choice to the note. The value is copied
        // bytewise into the event's byte array, which avoids an unaligned int32 write.
        std::memcpy(e.bytes + 36, &sliceNumber, 4);
        unit->midiEvent(&e, 0);
    }
    void controller(uint8_t number)
    {
        X7MidiEvent e{};
        e.bytes[0] = 0xB0;
        e.bytes[1] = number;
        unit->midiEvent(&e, 0);
    }
    void render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        float* o[2] = {left.data(), right.data()};
        for (int done = 0; done < frames;) {
            const int n = std::min(512, frames - done);
            int flags = wzDSP::OutputSilent;
            // The output pointers stay at the start of the buffers; the last argument tells the
            // unit how far in to write. The final block may be shorter than 512.
            unit->process(nullptr, o, n, &flags, done);
            done += n;
        }
    }
    // Frequency from the zero crossings of the left output over [from, to).
    double frequency(int from, int to) const
    {
        // A sine crosses zero twice per cycle. Over the 3072 frames used by soundingSlice(), one
        // crossing more or less shifts the result by about 7 Hz, well inside the 40 Hz tolerance.
        int crossings = 0;
        for (int i = from + 1; i < to; ++i)
            crossings += (left[size_t(i) - 1] < 0.0f) != (left[size_t(i)] < 0.0f);
        return crossings * 44100.0 / (2.0 * (to - from));
    }
    double rms(int from, int to) const
    {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += double(left[size_t(i)]) * left[size_t(i)];
        // The lower bound of 1 keeps an empty range from dividing by zero.
        return std::sqrt(s / std::max(1, to - from));
    }
    // The slice whose pitch sounds at the start of the output, -1 for silence.
    int soundingSlice()
    {
        // This moves playback on by 4096 frames, which is less than one slice. The first 1024 are
        // left out of the measurement to skip the onset. A result of -2 means that something
        // sounds but matches no slice pitch.
        render(4096);
        if (rms(1024, 4096) < 1e-4)
            return -1;
        const double hz = frequency(1024, 4096);
        for (int k = 0; k < Slices; ++k)
            if (std::fabs(hz - sliceHz(k)) < 40.0)
                return k;
        return -2;
    }
    void silence()
    {
        // Controller 120 ends the voices, but they may need some blocks to fade, so rendering goes
        // on until the list is empty. At most 200 blocks are tried, so a stuck voice cannot hang a
        // test.
        controller(120);
        for (int i = 0; i < 200 && unit->voices; ++i)
            render(512);
    }
    // Reads the head of the voice list and needs at least one voice; the list pointer is not
    // checked here.
    const SlicePlayer::Voice& voice() { return *unit->voices->unitData<SlicePlayer::Voice>(); }
};

} // namespace

// A slice number within the table wins over the note. Otherwise the transposed note minus 48 is
// the index: 60 - 12 - 48 = 0. The last case has a number far beyond four slices, so note 49 picks
// slice 1.
TEST_F(SliceRig, NotesAndSliceNumbersPickTheSlice)
{
    struct Case
    {
        const char* what;
        uint8_t status;
        uint8_t note;
        int32_t sliceNumber;
        int32_t transpose;
        int expected;
    } cases[] = {
        {"note 48 plays slice 0", 0x90, 48, 0, 0, 0},
        {"note 51 plays the last slice", 0x90, 51, 0, 0, 3},
        {"note 52 is past the table", 0x90, 52, 0, 0, -1},
        {"note 47 is before it", 0x90, 47, 0, 0, -1},
        {"slice number 3 plays slice 2 whatever the note", 0x10, 90, 3, 0, 2},
        {"transpose -12 moves note 60 onto slice 0", 0x10, 60, 0, -12, 0},
        {"a slice number past the table leaves the note to decide", 0x10, 49, 0x3F800000, 0, 1},
    };
    for (const Case& c : cases) {
        silence();
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, c.status, c.note, 100);
        std::memcpy(e.bytes + NoteEvent::TransposeAt, &c.transpose, 4);
        std::memcpy(e.bytes + 36, &c.sliceNumber, 4);
        unit->midiEvent(&e, 0);
        EXPECT_EQ(soundingSlice(), c.expected) << c.what;
        event(0x80, 47);
    }
}

TEST_F(SliceRig, ClassSwitchesAndMuteSilenceSlicesButTheNoteIsHandled)
{
    unit->setParameterValue(SlicePlayer::Low, 0.0f);
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x90, 48, 100);
    EXPECT_TRUE(unit->processMidi(&e, 0));
    EXPECT_EQ(soundingSlice(), -1) << "slice 0 is tagged low";
    // The slice is recorded as triggered although its class is switched off and no sound comes
    // out.
    EXPECT_EQ(unit->lastTriggered(), 0);
    event(0x90, 49);
    EXPECT_EQ(soundingSlice(), 1) << "a mid slice still sounds";
    silence();
    unit->setParameterValue(SlicePlayer::Low, 1.0f);
    event(0x90, 48);
    EXPECT_EQ(soundingSlice(), 0) << "switching Low on affects the next note";
    silence();

    std::string muted = listText(Slices);
    // The character before the first tab and path is the mute digit of slice 0, since the header
    // line contains no tab.
    muted.replace(muted.find("\tloop.wav") - 1, 1, "1"); // slice 0's mute
    ASSERT_TRUE(setList(muted));
    event(0x90, 48);
    EXPECT_EQ(soundingSlice(), -1);
}

TEST_F(SliceRig, PreviewPlaysTheSlicesInOrderOnceOrLooped)
{
    for (bool looped : {false, true}) {
        silence();
        unit->setParameterValue(SlicePlayer::PreviewLooped, looped ? 1.0f : 0.0f);
        event(0x90, 46);
        std::vector<int> order;
        // 129 blocks are 66048 frames. Steps come every 11025 frames, so a looped preview has
        // begun its sixth slice at 55125 and not yet a seventh at 66150. A single pass is over by
        // 44100.
        for (int block = 0; block < 6 * SliceFrames / 512; ++block) {
            render(512);
            const int s = unit->lastTriggered();
            // Many blocks fall within one slice, so an index is stored only when it differs from
            // the last one stored.
            if (order.empty() || order.back() != s)
                order.push_back(s);
        }
        if (looped) {
            ASSERT_GE(order.size(), 6u);
            EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 6),
                      (std::vector<int>{0, 1, 2, 3, 0, 1}));
            EXPECT_TRUE(unit->previewRunning());
        } else {
            EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
            EXPECT_FALSE(unit->previewRunning());
        }
        event(0x80, 46);
        EXPECT_FALSE(unit->previewRunning());
    }
}

TEST_F(SliceRig, PreviewStepsAtTheHostTempoAndTheRequestChunksStartAndStopIt)
{
    const int32_t at = 2;
    ASSERT_TRUE(unit->setChunk(SlicePlayer::PreviewChunk, &at, 4));
    render(512);
    EXPECT_EQ(unit->lastTriggered(), 2) << "the preview starts at the asked slice";
    // Half a beat at 120 bpm is 11025 frames: the next slice comes with the frame after that.
    render(SliceFrames - 512 - 1);
    EXPECT_EQ(unit->lastTriggered(), 2);
    render(2);
    EXPECT_EQ(unit->lastTriggered(), 3);
    // A slice index starts the preview there, and -1 stops it.
    const int32_t stop = -1;
    unit->setChunk(SlicePlayer::PreviewChunk, &stop, 4);
    render(512);
    EXPECT_FALSE(unit->previewRunning());

    const int32_t once = 1;
    unit->setChunk(SlicePlayer::PlaySliceChunk, &once, 4);
    silence();
    // The same index is sent a second time after silence(), so a repeated request has to start the
    // slice again. It plays that one slice and does not start the preview.
    unit->setChunk(SlicePlayer::PlaySliceChunk, &once, 4);
    EXPECT_EQ(soundingSlice(), 1);
    EXPECT_FALSE(unit->previewRunning());
}

TEST_F(SliceRig, ReversedSequencerNoteWaitsSoThatItEndsWithTheNote)
{
    unit->setParameterValue(SlicePlayer::Extension, 0.5f); // the slice as it is, 11025 frames
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x60, 49, 100);
    NoteEvent::setFloat(e.bytes, NoteEvent::DurationAt, 1.0f); // one beat: 22050 frames
    EXPECT_TRUE(unit->processMidi(&e, 0));
    ASSERT_NE(unit->voices, nullptr);
    // The slice is 11025 frames long and the note 22050, so playback waits for the difference of
    // 11025. The negative step means that the slice is read backwards.
    EXPECT_EQ(voice().startDelay, 22050 - SliceFrames);
    EXPECT_LT(voice().reader.outStep, 0);
    render(SliceFrames + 4096);
    // Nothing may sound during the wait. The checks after it skip another 512 frames to stay clear
    // of the onset.
    EXPECT_LT(rms(0, SliceFrames), 1e-6);
    EXPECT_GT(rms(SliceFrames + 512, SliceFrames + 4096), 1e-3);
    EXPECT_NEAR(frequency(SliceFrames + 512, SliceFrames + 4096), sliceHz(1), 40.0);

    silence();
    // The same event with a negative duration gives no length to align the slice's end with, so it
    // is refused and no voice is started.
    NoteEvent::setFloat(e.bytes, NoteEvent::DurationAt, -1.0f);
    EXPECT_FALSE(unit->processMidi(&e, 0)) << "a sequencer note without duration is not handled";
    EXPECT_EQ(unit->voices, nullptr);
}

TEST_F(SliceRig, ExtensionShapesTheSliceEnd)
{
    // Slice 1 with its list tail of 0.5.
    struct Case
    {
        // At 0.5 the slice plays unchanged. At 0 a fade rate of 1 / (0.67 * 11025), about
        // 0.000135, is set and the end stays. At 1 the list's tail of 0.5 adds 11025 / 2 = 5512
        // frames and the end moves 44 frames earlier.
        float extension;
        int tailFrames;
        float rate;
        int end;
    } cases[] = {
        {0.5f, 0, 0.0f, SliceFrames},
        {0.0f, 0, float(1.0 / (0.67 * SliceFrames)), SliceFrames},
        {1.0f, SliceFrames / 2, 0.0f, SliceFrames - 44},
    };
    for (const Case& c : cases) {
        silence();
        unit->setParameterValue(SlicePlayer::Extension, c.extension);
        event(0x90, 49);
        ASSERT_NE(unit->voices, nullptr);
        EXPECT_EQ(voice().tailFrames, c.tailFrames) << c.extension;
        EXPECT_NEAR(voice().reader.rate, c.rate, 1e-9) << c.extension;
        // The reader's end counts from the start of the slice: slice 1 ends at frame 22050 of the
        // sample, yet 11025 is expected.
        EXPECT_EQ(voice().reader.end, c.end) << c.extension;
    }
    // The extended tail: the slice is read on backwards after its end, then fades.
    render(SliceFrames + SliceFrames / 4);
    ASSERT_NE(unit->voices, nullptr);
    EXPECT_LT(voice().reader.outStep, 0);
    EXPECT_GT(rms(SliceFrames, SliceFrames + SliceFrames / 4), 1e-4);
}

TEST_F(SliceRig, CutFlagEndsEarlierVoicesOnlyOnceTheyAreCuttable)
{
    // The gaps are 441 and 1764 frames. The first voice survives a cut that comes after 10 ms and
    // is released by one after 40 ms. States above Released count as still held, so the order of
    // the state values matters here.
    for (int gapMs : {10, 40}) {
        silence();
        event(0x10, 48, 100, 0, true);
        X7Voice* first = unit->voices;
        render(44100 * gapMs / 1000);
        event(0x10, 49, 100, 0, true);
        if (gapMs == 10)
            EXPECT_GT(first->state, X7Voice::Released) << "still inside its cut window";
        else
            EXPECT_EQ(first->state, X7Voice::Released);
    }
}

TEST_F(SliceRig, MonoSliceAtCentreIsEqualOnBothSidesAndStereoKeepsItsSides)
{
    event(0x90, 48);
    render(4096);
    // Compared exactly, without a tolerance, so even a tiny difference between the two side gains
    // would fail.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(left[size_t(i)], right[size_t(i)]);
    EXPECT_GT(rms(512, 4096), 1e-3);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(SliceRig, FilterStaysStableAndSlowVoicesLimitThePreFilter)
{
    unit->setParameterValue(SlicePlayer::FiltOn, 1.0f);
    unit->setParameterValue(SlicePlayer::Cutoff, 1.0f);
    unit->setParameterValue(SlicePlayer::FiltEnvDepth, 1.0f);
    unit->setParameterValue(SlicePlayer::FiltSustain, 1.0f);
    event(0x90, 48);
    render(2048);
    const SlicePlayer::Voice& d = voice();
    // The highest filter frequency allowed depends on the damping: at 0.74 the limit is 1.9 -
    // 0.592 = 1.308. Cutoff, envelope depth and sustain are all at maximum to push against it.
    EXPECT_LE(d.freq, 1.9f - 0.8f * d.damping + 1e-6f);
    EXPECT_GT(d.damping, 0.6f) << "the damping rises toward 0.74";
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f);

    silence();
    // Twelve semitones down halves the reading speed, hence the rate of 0.5 checked below.
    unit->setParameterValue(SlicePlayer::Pitch, 0.25f); // -12 semitones
    event(0x90, 48);
    render(64);
    EXPECT_NEAR(voice().rate, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(voice().preCoeff, 1.0f);
}

TEST_F(SliceRig, RenderingAllocatesNothing)
{
    event(0x90, 48);
    event(0x90, 50);
    event(0x90, 46);
    // The buffers get their size before the counting scope opens, so the test's own allocations
    // are not counted. For the same reason process() is called directly, as render() assigns the
    // vectors again.
    left.assign(512, 0.0f);
    right.assign(512, 0.0f);
    float* o[2] = {left.data(), right.data()};
    alloccount::Scope scope;
    for (int i = 0; i < 100; ++i) {
        int flags = 0;
        unit->process(nullptr, o, 512, &flags, 0);
        X7MidiEvent e{};
        // Starting notes is part of what is measured: one note per block, cycling through 48 to
        // 51, while the preview started by note 46 is running.
        NoteEvent::make(e.bytes, 0x90, uint8_t(48 + i % 4), 90);
        unit->midiEvent(&e, 0);
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
}

// --- content and editing --------------------------------------------------------------------

TEST_F(SliceRig, SliceListRoundTripsItsFieldsAndResetsTheOthers)
{
    std::string text = listText(Slices);
    // Uneven values: tail and level truncate to thousandths, beats to millionths.
    text.replace(text.find(" 500 1 500 0"), 12, " 333 1 777 1");
    // The edited text belongs to slice 1, the first with tag 1. It now has tail 0.333, level 0.777
    // and mute 1, so that a field which is lost or swapped shows up.
    ASSERT_TRUE(setList(text));
    int size = 0;
    const char* written = static_cast<const char*>(unit->getChunk(SlicePlayer::SliceInfo, size));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(int(std::strlen(written)) + 1, size);

    auto other = make();
    ASSERT_TRUE(load(loop, other.get()));
    ASSERT_TRUE(other->setChunk(SlicePlayer::SliceInfo, written, size));
    ASSERT_EQ(other->sliceCount(), Slices);
    // The loop runs to k equal to Slices because one more record after the last slice marks the
    // end, and it has to survive as well.
    for (int k = 0; k <= Slices; ++k) {
        const SliceRecord& a = unit->slices()[k];
        const SliceRecord& b = other->slices()[k];
        EXPECT_EQ(a.cue, b.cue);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.rev, b.rev);
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.mute, b.mute);
        EXPECT_NEAR(a.beat, b.beat, 1e-6);
        EXPECT_NEAR(a.tail, b.tail, 1e-3);
        EXPECT_NEAR(a.lev, b.lev, 1e-3);
        // Pitch, cutoff, decay and pan have no column in the list text, so the reading player sets
        // them to these defaults.
        EXPECT_EQ(b.pitch, 0.5f);
        EXPECT_EQ(b.cutoff, 1.0f);
        EXPECT_EQ(b.decay, 1.0f);
        EXPECT_EQ(b.pan, 0.5f);
    }
    EXPECT_NEAR(other->slices()[1].tail, 0.333f, 1e-6);
    EXPECT_EQ(other->slices()[1].mute, 1);
}

TEST_F(SliceRig, MalformedSliceListsAreRefusedAndChangeNothing)
{
    std::string manySlices = listText(Slices);
    // Replaces the count "4" in the header by 1001 while four slice lines follow. The truncated
    // text is the opposite case: it promises four slices and has three lines.
    manySlices.replace(4, 1, "1001");
    std::string truncated = listText(Slices);
    truncated.resize(truncated.rfind("\r\n"));
    // The first 28 characters are the header up to "uBeats:", so cutting them off lets the first
    // two cases differ from a good list in the version alone. Versions 29 and 41 are refused where
    // 30 is accepted.
    const std::string cases[] = {
        "v41 4 slices 2000000 uBeats:" + listText(Slices).substr(28),
        "v29 4 slices 2000000 uBeats:" + listText(Slices).substr(28),
        "v30 0 slices 0 uBeats:",
        manySlices,
        "garbage text here",
        truncated,
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(setList(text)) << text.substr(0, 40);
        // A refused list must leave the four slices loaded before in place.
        EXPECT_EQ(unit->sliceCount(), Slices);
    }
    EXPECT_FALSE(unit->setChunk(SlicePlayer::SliceInfo, "v30 1 s", 7)) << "seven bytes are too short";
}

TEST_F(SliceRig, FramesFromOutsideAreClampedIntoTheSample)
{
    // The sample has 44100 frames. Ends of 999999 and 44110 come down to 44100, the start of -500
    // comes up to 0, and tag 7 becomes 2, the highest tag.
    const int frames = Slices * SliceFrames;
    std::string text = "v30 2 slices 1000000 uBeats: x\r\n       0      0      0 999999 999999 0 1 500 0\tp"
                       "\r\n  500000 -500 -500 ";
    text += std::to_string(frames + 10) + " " + std::to_string(frames + 10) + " 0 7 500 0\tp";
    ASSERT_TRUE(setList(text));
    const SliceRecord* s = unit->slices();
    EXPECT_EQ(s[0].end, frames);
    EXPECT_EQ(s[0].rev, frames);
    EXPECT_EQ(s[1].start, 0);
    EXPECT_EQ(s[1].end, frames);
    EXPECT_EQ(s[1].tag, 2);

    // A raw record replacing the last triggered slice gets the same treatment.
    event(0x90, 49);
    // The record is a copy, so the table changes only through the chunk. The chunk goes to the
    // slice triggered last, here slice 1 through note 49. A start before the cue is moved up to
    // the cue.
    SliceRecord raw = s[1];
    raw.end = raw.rev = 1 << 30;
    raw.start = -7;
    ASSERT_TRUE(unit->setChunk(SlicePlayer::ReplaceSliceChunk, &raw, sizeof raw));
    EXPECT_EQ(unit->slices()[1].end, frames);
    EXPECT_EQ(unit->slices()[1].start, unit->slices()[1].cue);
    silence();
    event(0x90, 49);
    render(8192);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(SliceRig, SplitAndJoinAtHalfRestoreTheTable)
{
    // Two slices: the second starts at a quarter of the material.
    const int frames = Slices * SliceFrames;
    const std::string text =
        "v30 2 slices 2000000 uBeats: x\r\n       0      0      0  11025  11300 0 0 500 0\tp"
        "\r\n  500000  11025  11025  44100  44100 0 1 500 0\tp";
    ASSERT_TRUE(setList(text));
    // Positions are fractions of the whole sample, passed as an 8-byte double: 0.5 is frame 22050.
    const double half = 0.5;
    ASSERT_TRUE(unit->setChunk(SlicePlayer::SplitChunk, &half, 8));
    ASSERT_EQ(unit->sliceCount(), 3);
    // Slice 1 runs from beat 0.5 to 2 over frames 11025 to 44100. The cut lies a third of the way
    // in, so the new slice begins at 0.5 + 1.5 / 3 = 1.
    EXPECT_FLOAT_EQ(unit->slices()[2].beat, 1.0f);
    EXPECT_EQ(unit->slices()[2].start, frames / 2);
    EXPECT_EQ(unit->slices()[1].end, frames / 2);
    EXPECT_EQ(unit->slices()[1].rev, frames / 2);

    // Joining at the same position removes that boundary, and slice 1 takes over the end of the
    // slice that disappears.
    ASSERT_TRUE(unit->setChunk(SlicePlayer::JoinChunk, &half, 8));
    ASSERT_EQ(unit->sliceCount(), 2);
    EXPECT_EQ(unit->slices()[1].end, frames);
    EXPECT_EQ(unit->slices()[1].rev, frames);
    EXPECT_EQ(unit->slices()[0].end, 11025) << "slice 0 is untouched";

    const double atEnd = 1.0;
    unit->setChunk(SlicePlayer::SplitChunk, &atEnd, 8);
    unit->setChunk(SlicePlayer::JoinChunk, &atEnd, 8);
    EXPECT_EQ(unit->sliceCount(), 2) << "at the end of the material nothing changes";
}

TEST_F(SliceRig, CropKeepsTheOverlappingSlicesFromBeatZero)
{
    // The range covers frames 11025 to 33075, which are slices 1 and 2. Their beats are shifted to
    // begin at 0, while their frames still refer to the uncropped sample. Record 2 is the end
    // marker, at beat 1.
    const double range[2] = {0.25, 0.75};
    ASSERT_TRUE(unit->setChunk(SlicePlayer::CropChunk, range, 16));
    ASSERT_EQ(unit->sliceCount(), 2);
    EXPECT_FLOAT_EQ(unit->slices()[0].beat, 0.0f);
    EXPECT_EQ(unit->slices()[0].start, SliceFrames);
    EXPECT_FLOAT_EQ(unit->slices()[2].beat, 1.0f);
    EXPECT_EQ(unit->slices()[2].end, 3 * SliceFrames);
}

TEST_F(SliceRig, RetempoScalesEveryBeat)
{
    unit->setParameterValue(SlicePlayer::OriginalTempo, 0.12f);
    unit->setChunk(SlicePlayer::RetempoChunk, nullptr, 0); // records 120 as the original
    // Taken after the first retempo call, so that an effect of that call is already part of the
    // baseline.
    std::vector<float> before;
    for (int k = 0; k <= Slices; ++k)
        before.push_back(unit->slices()[k].beat);
    // 0.09 against 0.12 is 90 to 120 BPM, so the beats shrink by 0.75. The chunk call does its
    // work even though it returns false.
    unit->setParameterValue(SlicePlayer::OriginalTempo, 0.09f);
    EXPECT_FALSE(unit->setChunk(SlicePlayer::RetempoChunk, nullptr, 0));
    for (int k = 0; k <= Slices; ++k)
        EXPECT_NEAR(unit->slices()[k].beat, before[size_t(k)] * 0.75f, 1e-5);
    // Guards against a table of zeros, for which the scaled comparison above would hold trivially.
    EXPECT_GT(before[Slices], 0.0f);
    int size = 0;
    float quarters = 0;
    std::memcpy(&quarters, unit->getChunk(SlicePlayer::QuarterBeatsChunk, size), 4);
    EXPECT_NEAR(quarters, 4.0f * before[Slices] * 0.75f, 1e-4);
}

TEST_F(SliceRig, ExportWritesTheClassControllerBeforeEverySliceNote)
{
    for (uint32_t id : {uint32_t(SlicePlayer::ExportTagChunk), uint32_t(SlicePlayer::ExportChunk)}) {
        int size = 0;
        const auto* bytes = static_cast<const uint8_t*>(unit->getChunk(id, size));
        ASSERT_NE(bytes, nullptr);
        X7MidiFile file(bytes, size);
        ASSERT_EQ(file.trackCount(), 1);
        EXPECT_STREQ(file.name(), "Slice Sequence");
        std::vector<int> notes, classes;
        // Set back to -1 after each note, so one controller event cannot serve two notes.
        int pendingClass = -1;
        for (const X7MidiFileEvent& e : file.track(0)) {
            if (e.status == 0xB0 && e.data1 == 119)
                pendingClass = e.data2;
            if (e.status == 0x90 && e.data2 > 0) {
                EXPECT_GE(pendingClass, 0) << "controller 119 comes first";
                notes.push_back(e.data1);
                classes.push_back(pendingClass);
                pendingClass = -1;
            }
        }
        EXPECT_EQ(notes, (std::vector<int>{48, 49, 50, 51}));
        // Controller values are shifted against the tags: low 0 is written as 1, mid 1 as 2 and
        // high 2 as 0.
        EXPECT_EQ(classes, (std::vector<int>{1, 2, 0, 2})) << "tags low, mid, high, mid";
    }
}

TEST_F(SliceRig, ActivityDisplayDecaysTowardItsRestingLevel)
{
    auto other = make();
    ASSERT_TRUE(load(loop, other.get()));
    ASSERT_TRUE(setList(listText(5), other.get()));
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x90, 48, 127);
    other->midiEvent(&e, 0);
    int size = 0;
    const auto* first = static_cast<const int32_t*>(other->getChunk(SlicePlayer::ActivityChunk, size));
    ASSERT_EQ(size, 14 * 4);
    EXPECT_EQ(first[0], 18);
    EXPECT_EQ(first[1], 18);
    EXPECT_EQ(first[2], 10);
    // No block is rendered between the two requests, so reading the display is itself what lowers
    // the values from 18 to 17.
    const auto* second = static_cast<const int32_t*>(other->getChunk(SlicePlayer::ActivityChunk, size));
    EXPECT_EQ(second[0], 17);
    EXPECT_EQ(second[1], 17);
}

TEST_F(SliceRig, MissingSampleWaitsWithItsSliceListUntilReplaced)
{
    auto other = make();
    const std::string missing = dir.filePath("later.wav").toStdString();
    EXPECT_FALSE(load(missing, other.get()));
    // Accepted without a sample because the missing file is still expected. The path also stays
    // readable as the content, so the unit can name what it is waiting for.
    EXPECT_TRUE(setList(listText(3), other.get())) << "kept for the sample";
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(other->getChunk(SlicePlayer::Content, size)), missing.c_str());
    // The asker owns the reference it is handed.
    const auto* reference =
        static_cast<const X7ContentReference*>(other->getChunk(SlicePlayer::MissingChunk, size));
    EXPECT_NE(reference, nullptr);
    delete reference;

    // The notice holds two zero-terminated strings, the old path and then the new one. The size
    // adds 1 for the final terminator, which the string's own length leaves out.
    std::string notice = missing;
    notice.push_back('\0');
    notice += loop;
    ASSERT_TRUE(other->setChunk(SlicePlayer::ReplacedChunk, notice.c_str(), int(notice.size()) + 1));
    EXPECT_NE(other->sample(), nullptr);
    EXPECT_EQ(other->sliceCount(), 3) << "the waiting list was applied";
    EXPECT_EQ(other->getChunk(SlicePlayer::MissingChunk, size), nullptr);

    std::string deleted = loop;
    // Here the terminator is pushed into the string, so the plain size already counts it.
    deleted.push_back('\0');
    ASSERT_TRUE(other->setChunk(SlicePlayer::DeletedChunk, deleted.c_str(), int(deleted.size())));
    EXPECT_EQ(other->sample(), nullptr);
    EXPECT_EQ(other->sliceCount(), 0);
}

TEST_F(SliceRig, ReplacedSampleIsGivenBackOnlyOnceNoVoicePlaysIt)
{
    event(0x90, 48);
    render(512);
    const std::string second = wav("second.wav", 2);
    ASSERT_TRUE(load(second));
    // The old sample is put on the pending list at once, since the voice started above has played
    // 512 of its 11025 frames.
    EXPECT_EQ(unit->pendingReleases(), 1);
    render(512);
    // A block and an idle call come before both checks, so the unit has had its chance to let go
    // each time. What differs is whether a voice still plays the old sample.
    unit->idle();
    EXPECT_EQ(unit->pendingReleases(), 1) << "a voice still reads it";
    silence();
    render(512);
    unit->idle();
    EXPECT_EQ(unit->pendingReleases(), 0);
}
