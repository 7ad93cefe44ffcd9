#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/HistoryClock.h"
#include "dsp/tests/SequencerFixture.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/sequencers/RexPlayer.h"
#include "dsp/units/sequencers/SliceSequencer.h"
#include "dsp/units/voices/NoteEvent.h"
#include "dsp/units/voices/X7Voice.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Seq = SliceSequencer;

struct SliceDef
{
    float position;
    int32_t slice;
    int32_t flags = 0;
    float pitch = 0.0f;
    float filter = 1.0f;
    float decay = 1.0f;
    float pan = 0.5f;
};

std::vector<uint8_t> variationImage(const std::vector<SliceDef>& slices, float end = 4.0f, float start = 0.0f,
                                    int32_t count = INT32_MIN)
{
    std::vector<uint8_t> out(8 + slices.size() * 48 + 4, 0);
    const int32_t n = count != INT32_MIN ? count : int32_t(slices.size());
    std::memcpy(out.data(), &n, 4);
    std::memcpy(out.data() + 4, &end, 4);
    for (size_t i = 0; i < slices.size(); ++i) {
        Seq::Slice s = {};
        s.position = slices[i].position;
        s.slice = slices[i].slice;
        s.flags = slices[i].flags;
        s.level = 1.0f;
        s.pitch = slices[i].pitch;
        s.filter = slices[i].filter;
        s.decay = slices[i].decay;
        s.pan = slices[i].pan;
        std::memcpy(out.data() + 8 + i * 48, &s, 48);
    }
    std::memcpy(out.data() + 8 + slices.size() * 48, &start, 4);
    return out;
}

// A slice sequencer above a recorder in 256-frame blocks at 120 BPM and 44.1 kHz, so that a
// quarter note is 22050 frames.
class SliceSequenced : public SequencerPatch
{
protected:
    void SetUp() override
    {
        stream.info.setTempo(120.0);
        stream.info.setBeatPosition(0.0);
        build("SliceSequencer", "Seq");
        seq = unitNamed<Seq>(*patch, "Seq");
        ASSERT_TRUE(seq && recorder);
        recorder->noteRecordSize = 44;
    }
    void load(const std::vector<SliceDef>& slices, float end = 4.0f)
    {
        const auto image = variationImage(slices, end);
        ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
    }
    // Slice triggers reaching the instrument: {note, frame}.
    std::vector<std::pair<int, int>> triggers() const
    {
        std::vector<std::pair<int, int>> out;
        for (const Received& r : recorder->received)
            if (r.bytes[0] == PartEvent::kEventNoteStart)
                out.push_back({r.bytes[1], r.renderedBefore});
        return out;
    }
    const Received* firstTrigger(int note) const
    {
        for (const Received& r : recorder->received)
            if (r.bytes[0] == PartEvent::kEventNoteStart && r.bytes[1] == note)
                return &r;
        return nullptr;
    }
    int triggerFrame(int note) const
    {
        const Received* r = firstTrigger(note);
        return r ? r->renderedBefore : -1;
    }

    Seq* seq = nullptr;
};

// An edit of the slice editor: command, event index, value, argument, option bits.
std::vector<uint8_t> edit(int32_t command, int32_t index, float value = 0.0f, int32_t argument = 0,
                          int32_t options = 0)
{
    std::vector<uint8_t> out(20);
    std::memcpy(out.data(), &command, 4);
    std::memcpy(out.data() + 4, &index, 4);
    std::memcpy(out.data() + 8, &value, 4);
    std::memcpy(out.data() + 12, &argument, 4);
    std::memcpy(out.data() + 16, &options, 4);
    return out;
}

const std::vector<SliceDef> kFourQuarters = {{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {3.0f, 3}};

} // namespace

TEST_F(SliceSequenced, KeyPlaysTheVariationOnTheQuarterGridAndLoops)
{
    load(kFourQuarters);
    key(0x90, 60, 100);
    render(22050 * 5);
    const auto t = triggers();
    ASSERT_GE(t.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t[i].first, 48 + i % 4) << i;
        EXPECT_NEAR(t[i].second, i * 22050, 1) << i;
    }
    EXPECT_TRUE(seq->running());
    key(0x80, 60, 0);
    render(256);
    EXPECT_FALSE(seq->running());
    const size_t after = triggers().size();
    render(22050 * 2);
    EXPECT_EQ(triggers().size(), after);
}

TEST_F(SliceSequenced, LatchKeepsPlayingAfterTheKeyIsReleased)
{
    load(kFourQuarters);
    seq->setParameterValue(1, 1.0f);
    key(0x90, 60, 100);
    render(512);
    key(0x80, 60, 0);
    render(22050 * 2);
    EXPECT_TRUE(seq->running());
    EXPECT_EQ(seq->transportState(), 2);
    seq->setParameterValue(1, 0.0f);
    render(256);
    EXPECT_FALSE(seq->running());
}

// The transport moves under a running variation: jumps above 0.01 beat realign, the next
// slice then falls at its place relative to the new position.
TEST_F(SliceSequenced, TransportJumpsRealignByTheirSize)
{
    struct Case
    {
        double jump;
        int sliceOneFrame;
    };
    const Case cases[] = {
        {0.5, 256 + 11025},  // to 0.5 + one block: slice 1 is half a beat later
        {0.005, 22050},      // too small: the slice stays where it was queued
        {0.02, 22050 - 441}, // realigned: 0.02 beat earlier
    };
    for (const Case& c : cases) {
        SetUp();
        load(kFourQuarters);
        key(0x90, 60, 100);
        render(256);
        const double at = stream.info.beatPosition();
        stream.info.setBeatPosition(c.jump == 0.5 ? 0.5 : at + c.jump);
        render(22050 + 512);
        EXPECT_NEAR(triggerFrame(49), c.sliceOneFrame, 1) << c.jump;
    }
}

TEST_F(SliceSequenced, QuantizeAndSwingMoveTheTrigger)
{
    struct Case
    {
        float depth;     // quantize depth
        float mode;      // groove mode value
        float position;  // of the second slice
        double expected; // quarter notes
    };
    const float swing16 = 2.0f / 7.0f;
    const Case cases[] = {
        {1.0f, 0.0f, 0.9f, 1.0}, // grid 1/16: 0.9 becomes 1.0
        {0.5f, 0.0f, 0.9f, 0.95},
        {0.0f, 0.0f, 0.9f, 0.9},
        {0.0f, swing16, 0.25f, 0.25 + 0.0833333}, // 1/16 swing on the off sixteenth
        {0.0f, swing16, 0.5f, 0.5},               // and none on the eighth
    };
    for (const Case& c : cases) {
        SetUp();
        seq->setParameterValue(8, 0.67f);
        seq->setParameterValue(7, c.depth);
        seq->setParameterValue(6, c.mode);
        seq->setParameterValue(5, 1.0f);
        load({{0.0f, 0}, {c.position, 1}});
        key(0x90, 60, 100);
        render(22050 * 2);
        EXPECT_NEAR(triggerFrame(49), c.expected * 22050, 1.0) << c.position << " " << c.depth;
    }
}

TEST_F(SliceSequenced, GrooveChunkHoldsTheSwingCurve)
{
    seq->setParameterValue(6, 2.0f / 7.0f); // 1/16 Sw
    seq->setParameterValue(5, 1.0f);
    int size = 0;
    const auto* curve = static_cast<const float*>(seq->getChunk(x7Tag("grve"), size));
    ASSERT_EQ(size, 64);
    EXPECT_NEAR(curve[0], 0.0f, 1e-6);
    EXPECT_NEAR(curve[1], 0.0833333f, 1e-5);
    EXPECT_NEAR(curve[2], 0.0f, 1e-6);
    EXPECT_NEAR(curve[3], 0.0833333f, 1e-5);
    // Master groove without a parent curve gives none.
    seq->setParameterValue(6, 0.0f);
    curve = static_cast<const float*>(seq->getChunk(x7Tag("grve"), size));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(curve[i], 0.0f);
}

// The record is the engine's note record as the slice player reads it: the slice's pitch as
// whole semitones of fine tune, pan, the filter as a cutoff factor, decay, the duration of a
// reversed slice and the slice number + 1.
TEST_F(SliceSequenced, InstrumentEventCarriesTheSliceSettings)
{
    load({{0.0f, 5, 0, 0.5f, 0.0f, 0.75f, 0.25f}, {1.5f, 6, Seq::Reversed}});
    key(0x90, 60, 100);
    render(22050 * 2);
    const Received* r = firstTrigger(48 + 5);
    ASSERT_NE(r, nullptr);
    const auto at = [](const Received* e, int offset) {
        float v;
        std::memcpy(&v, e->bytes + offset, 4);
        return v;
    };
    int32_t number;
    std::memcpy(&number, r->bytes + Seq::SliceNumberAt, 4);
    EXPECT_EQ(r->bytes[2], 127);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(at(r, NoteEvent::FineAt), 12.0f);
    EXPECT_EQ(at(r, NoteEvent::GainAt), 1.0f);
    EXPECT_EQ(at(r, NoteEvent::CutoffAt), 0.5f);
    EXPECT_EQ(at(r, NoteEvent::DecayAt), 0.75f);
    EXPECT_EQ(at(r, NoteEvent::PanAt), 0.25f);
    EXPECT_EQ(at(r, NoteEvent::DurationAt), 0.0f) << "forward";
    EXPECT_EQ(r->bytes[NoteEvent::CutFlagAt], 0);
    // The reversed last slice ends where the first one of the next cycle starts.
    const Received* reversed = firstTrigger(48 + 6);
    ASSERT_NE(reversed, nullptr);
    EXPECT_NEAR(at(reversed, NoteEvent::DurationAt), 2.5f, 1e-3);
}

// Slice numbers whose note would not fit a data byte, and muted slices, are not sent; the
// pattern's time goes on past them.
TEST_F(SliceSequenced, UnplayableAndMutedSlicesKeepTheirTime)
{
    load({{0.0f, 80}, {1.0f, 2, Seq::Muted}, {2.0f, 79}, {3.0f, -1}});
    key(0x90, 60, 100);
    render(22050 * 4);
    const auto t = triggers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].first, 127);
    EXPECT_NEAR(t[0].second, 2 * 22050, 1);
    for (const Received& r : recorder->received) {
        if (r.bytes[0] == PartEvent::kEventNoteStart) {
            EXPECT_LT(r.bytes[1], 128);
        }
    }
}

TEST_F(SliceSequenced, VariationChunksRoundTripAndAreBounded)
{
    int size = 0;
    const auto* empty = static_cast<const uint8_t*>(seq->getChunk(29, size));
    ASSERT_EQ(size, 12);
    int32_t count;
    float end, start;
    std::memcpy(&count, empty, 4);
    std::memcpy(&end, empty + 4, 4);
    std::memcpy(&start, empty + 8, 4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(end, 4.0f);
    EXPECT_EQ(start, 0.0f);

    const auto image = variationImage(kFourQuarters, 8.0f, 0.0f);
    ASSERT_TRUE(seq->setChunk(30, image.data(), int(image.size())));
    const auto* back = static_cast<const uint8_t*>(seq->getChunk(30, size));
    ASSERT_EQ(size, int(image.size()));
    EXPECT_EQ(0, std::memcmp(back, image.data(), image.size()));

    // Counts from a stored patch are bounded by the image and by the record.
    struct Case
    {
        int32_t count;
        size_t slices;
        int expected;
    };
    const Case cases[] = {{300, 4, 4}, {-5, 4, 0}, {1000, 210, 208}};
    for (const Case& c : cases) {
        std::vector<SliceDef> many(c.slices, SliceDef{0.0f, 0});
        const auto bad = variationImage(many, 4.0f, 0.0f, c.count);
        ASSERT_TRUE(seq->setChunk(31, bad.data(), int(bad.size())));
        EXPECT_EQ(seq->variation(2).numSlices, c.expected) << c.count;
    }
    EXPECT_FALSE(seq->setChunk(31, image.data(), 4));
    // A too-short loop and a non-finite end fall back to one bar.
    const auto tiny = variationImage(kFourQuarters, 0.001f);
    ASSERT_TRUE(seq->setChunk(32, tiny.data(), int(tiny.size())));
    EXPECT_EQ(seq->variation(3).end, 4.0f);
    // A loop start past 16 beats (where a float has no room left for the loop) plays from the
    // beginning.
    const auto far = variationImage(kFourQuarters, 1e30f, 1e30f);
    ASSERT_TRUE(seq->setChunk(33, far.data(), int(far.size())));
    EXPECT_EQ(seq->variation(4).start, 0.0f);
    EXPECT_EQ(seq->variation(4).end, 4.0f);
}

TEST_F(SliceSequenced, AddingToAFullVariationIsRefused)
{
    std::vector<SliceDef> full(Seq::MaxSlices, SliceDef{0.0f, 0});
    const auto image = variationImage(full);
    ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
    Seq::Slice s = {};
    s.position = 1.0f;
    EXPECT_FALSE(seq->setChunk(x7Tag("adds"), &s, 48));
    EXPECT_EQ(seq->variation(0).numSlices, Seq::MaxSlices);

    load({{0.0f, 0}, {2.0f, 2}});
    ASSERT_TRUE(seq->setChunk(x7Tag("adds"), &s, 48));
    ASSERT_EQ(seq->variation(0).numSlices, 3);
    EXPECT_EQ(seq->variation(0).slices[1].position, 1.0f);
    const auto remove = edit(5, 0);
    ASSERT_TRUE(seq->setChunk(79, remove.data(), int(remove.size())));
    EXPECT_EQ(seq->variation(0).slices[0].position, 1.0f);
}

TEST_F(SliceSequenced, PattSelectsThePlayVariationAndAnEmptyOneStops)
{
    load(kFourQuarters);
    key(0x90, 60, 100);
    render(256);
    ASSERT_TRUE(seq->running());
    const int32_t second = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("patt"), &second, 4));
    const int32_t thirteenth = 12;
    EXPECT_FALSE(seq->setChunk(x7Tag("patt"), &thirteenth, 4));
    render(256);
    EXPECT_EQ(seq->playVariation(), 1);
    EXPECT_FALSE(seq->running());
}

TEST_F(SliceSequenced, PlaySlicesRangeAuditionsSingleSlices)
{
    seq->setParameterValue(28, 1.0f);
    key(0x90, 50, 90);
    render(256);
    ASSERT_EQ(triggers().size(), 1u);
    EXPECT_EQ(triggers()[0].first, 50);
    EXPECT_FALSE(seq->running());
}

TEST_F(SliceSequenced, ExportWritesThePlayVariationAndSkipsUnwritableSlices)
{
    load({{0.0f, 2}, {1.0f, 80}, {2.0f, 3}, {3.0f, 4, Seq::Muted}});
    int size = 0;
    const auto* file = static_cast<const uint8_t*>(seq->getChunk(88, size));
    ASSERT_NE(file, nullptr);
    X7MidiFile midi(file, size);
    midi.mergeTracks();
    ASSERT_EQ(midi.trackCount(), 1);
    std::vector<std::pair<double, int>> ons;
    for (const X7MidiFileEvent& e : midi.track(0))
        if (e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0x90 && e.data2 > 0)
            ons.push_back({e.time, e.data1});
    const std::vector<std::pair<double, int>> expected = {{0.0, 50}, {2.0, 51}};
    EXPECT_EQ(ons, expected);
}

namespace {

class Watcher : public wzObserver
{
public:
    explicit Watcher(std::vector<int>* seen) : m_seen(seen) {}
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        if (event == 5)
            m_seen->push_back(index);
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }

private:
    std::vector<int>* m_seen;
};

} // namespace

TEST_F(SliceSequenced, TransportAndVariationChangesReachTheObserverFromTheControlSide)
{
    std::vector<int> seen;
    ASSERT_TRUE(seq->setObserver(new Watcher(&seen)));
    load(kFourQuarters);
    key(0x90, 60, 100);
    render(256);
    EXPECT_TRUE(seen.empty()) << "nothing is told from the audio side";
    seq->forwardToObserver();
    // The loaded edit variation is shown anew, after the transport.
    EXPECT_EQ(seen, (std::vector<int>{int(x7Tag("tran")), int(x7Tag("vwpt")), int(x7Tag("rand"))}));
    seen.clear();
    const int32_t second = 1;
    seq->setChunk(x7Tag("patt"), &second, 4);
    render(256); // an empty variation: it stops
    seq->forwardToObserver();
    EXPECT_EQ(seen, (std::vector<int>{int(x7Tag("crev")), int(x7Tag("tran")), int(x7Tag("patt"))}));
    // Edits of the edit variation redraw it; those of another variation do not.
    for (bool edited : {true, false}) {
        seen.clear();
        seq->setParameterValue(11, edited ? 0.0f : 1.0f);
        seq->forwardToObserver();
        seen.clear();
        const float nudge[2] = {1.0f, 1.1f};
        ASSERT_TRUE(seq->setChunk(x7Tag("movs"), nudge, 8));
        seq->forwardToObserver();
        EXPECT_EQ(seen,
                  edited ? (std::vector<int>{int(x7Tag("vwpt")), int(x7Tag("rand"))}) : std::vector<int>{})
            << edited;
        ASSERT_TRUE(seq->setChunk(70, nullptr, 0) == edited);
    }
}

namespace {

// A parent that answers 'dmf2' with a given image and 'mgrv' with a groove curve.
struct SliceParent : wzDSP
{
    SliceParent() : wzDSP(nullptr, nullptr) {}
    const void* getChunk(uint32_t id, int& size) override
    {
        size = 0;
        if (id == x7Tag("dmf2") && !dmf2.empty()) {
            size = int(dmf2.size());
            return dmf2.data();
        }
        if (id == x7Tag("mgrv")) {
            size = 64;
            return groove;
        }
        return nullptr;
    }
    std::vector<uint8_t> dmf2;
    float groove[16] = {};
};

int exportedTag(Seq& seq)
{
    int size = 0;
    const auto* file = static_cast<const uint8_t*>(seq.getChunk(88, size));
    X7MidiFile midi(file, size);
    midi.mergeTracks();
    for (const X7MidiFileEvent& e : midi.track(0))
        if ((e.status & 0xF0) == 0xB0 && e.data1 == 119)
            return e.data2;
    return -1;
}

} // namespace

TEST(SliceSequencerParent, SliceTagsComeFromAMidiAnswerOnlyAndTheMasterGrooveFromTheParent)
{
    SliceParent parent;
    Stream stream{44100.0f, 256};
    Seq seq(&parent, &stream.info);
    const auto image = variationImage({{0.0f, 0}});
    ASSERT_TRUE(seq.setChunk(29, image.data(), int(image.size())));
    uint8_t tags[Seq::MaxSlices] = {};
    tags[0] = 9;
    ASSERT_TRUE(seq.setChunk(41, tags, sizeof tags));

    parent.dmf2 = {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(exportedTag(seq), 9) << "an answer that is not MIDI leaves the tags";

    MidiFileWriter writer;
    writer.begin("tags");
    writer.channelMessage(0xB0, 119, 42);
    int size = 0;
    const uint8_t* file = writer.finish(size);
    parent.dmf2.assign(file, file + size);
    EXPECT_EQ(exportedTag(seq), 42);

    // Master groove mode reads the parent's curve between its entries.
    parent.groove[1] = 0.1f;
    seq.setParameterValue(6, 0.0f);
    EXPECT_NEAR(seq.grooveOffset(0.25), 0.1, 1e-6);
    EXPECT_NEAR(seq.grooveOffset(0.125), 0.05, 1e-6);

    // The editor's groove table holds still until it is told that the groove changed.
    int n = 0;
    const auto* table = static_cast<const float*>(seq.getChunk(x7Tag("grve"), n));
    ASSERT_EQ(n, 64);
    EXPECT_NEAR(table[1], 0.1f, 1e-6);
    parent.groove[1] = 0.2f;
    table = static_cast<const float*>(seq.getChunk(x7Tag("grve"), n));
    EXPECT_NEAR(table[1], 0.1f, 1e-6);
    ASSERT_TRUE(seq.setChunk(x7Tag("nwgr"), nullptr, 0));
    table = static_cast<const float*>(seq.getChunk(x7Tag("grve"), n));
    EXPECT_NEAR(table[1], 0.2f, 1e-6);
}

TEST_F(SliceSequenced, ImportTakesTheNotesFromTheFirstAsSlicesOfTheEditVariation)
{
    MidiFileWriter writer;
    writer.begin("loop");
    writer.advance(4.5); // the first note sets the origin
    writer.channelMessage(0xB0, 119, 7);
    writer.noteOn(50, 127);
    writer.advance(0.01); // too close: dropped
    writer.noteOn(51, 100);
    writer.advance(0.99);
    writer.noteOn(52, 64);
    writer.advance(0.5);
    writer.noteOn(40, 64); // below the slice range
    int size = 0;
    const uint8_t* file = writer.finish(size);
    seq->setParameterValue(11, 1.0f / 11.0f); // edit variation 2
    ASSERT_TRUE(seq->setChunk(57, file, size));
    const Seq::Variation& v = seq->variation(1);
    ASSERT_EQ(v.numSlices, 2);
    EXPECT_EQ(v.end, 4.0f);
    EXPECT_FLOAT_EQ(v.slices[0].position, 0.0f);
    EXPECT_EQ(v.slices[0].slice, 2);
    EXPECT_FLOAT_EQ(v.slices[1].position, 1.0f);
    EXPECT_EQ(v.slices[1].slice, 4);
    int n = 0;
    EXPECT_EQ(static_cast<const uint8_t*>(seq->getChunk(41, n))[2], 7);
    // Not a MIDI file, or one without notes: nothing changes.
    const uint8_t junk[40] = {'M', 'T', 'h', 'd'};
    EXPECT_FALSE(seq->setChunk(57, junk, sizeof junk));
    EXPECT_EQ(seq->variation(1).numSlices, 2);
}

// The start and the stop reach the patch's host even when the host is itself a unit, which a
// plain cross-cast from the node cannot reach.
TEST(SliceSequencerReports, PlayGoesToAUnitHostAndStopReportsZero)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    stream.info.setTempo(120.0);
    Recorder host(nullptr, &stream.info);
    X7Patch patch(&host, &stream.info);
    const std::string document = "<X7Patch><X7Part Type=\"SliceSequencer\" Name=\"Seq\" Children=\"1\">"
                                 "</X7Part><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
    ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch.setStreamInfo(&stream.info);
    patch.commitPendingParts();
    auto* seq = unitNamed<SliceSequencer>(patch, "Seq");
    ASSERT_TRUE(seq);
    const auto image = variationImage(kFourQuarters, 4.0f);
    ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    const uint8_t on[3] = {0x90, 60, 100};
    patch.midiEvent(on);
    patch.process(nullptr, channels, 256, nullptr, 0);
    ASSERT_EQ(host.played, std::vector<int>({1}));
    const uint8_t off[3] = {0x80, 60, 0};
    patch.midiEvent(off);
    patch.process(nullptr, channels, 256, nullptr, 0);
    EXPECT_EQ(host.played, std::vector<int>({1, 0}));
}

// --- editing: history, randomiser, display, slice moves and loop import ---------------------

namespace {

bool same(const Seq::Variation& a, const Seq::Variation& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Slices 0 to n-1 in their own order, every half beat.
std::vector<SliceDef> straight(int n)
{
    std::vector<SliceDef> out;
    for (int i = 0; i < n; ++i)
        out.push_back({0.5f * float(i), i, 0, 0.0f, 0.0f, 0.5f, 0.5f});
    return out;
}

} // namespace

// Every kind of edit is one step back and one step forward, in order, and no further.
TEST_F(SliceSequenced, EditsUndoAndRedoStepByStep)
{
    load(kFourQuarters);
    seq->setParameterValue(22, 1.0f); // the randomiser varies the levels
    Seq::Slice added = {};
    added.position = 1.5f;
    added.slice = 7;
    added.level = 1.0f;
    const int32_t first = 0;
    const float nudge[2] = {2.0f, 2.1f};
    MidiFileWriter writer;
    writer.begin("loop");
    writer.noteOn(53, 100);
    writer.advance(1.0);
    writer.noteOn(54, 100);
    int midiSize = 0;
    const uint8_t* midi = writer.finish(midiSize);
    const std::vector<uint8_t> midiFile(midi, midi + midiSize);

    struct Step
    {
        const char* name;
        std::function<bool()> edit;
    };
    const Step steps[] = {
        {"movs", [&] { return seq->setChunk(x7Tag("movs"), nudge, 8); }},
        {"adds", [&] { return seq->setChunk(x7Tag("adds"), &added, 48); }},
        {"dels", [&] { return seq->setChunk(x7Tag("dels"), &first, 4); }},
        {"randomise", [&] { return seq->setChunk(69, nullptr, 0); }},
        {"revert", [&] { return seq->setChunk(0, nullptr, 0); }},
        {"midi import", [&] { return seq->setChunk(57, midiFile.data(), int(midiFile.size())); }},
    };
    ManualHistoryClock clock; // edits two seconds apart: each its own undo step
    std::vector<Seq::Variation> states{seq->variation(0)};
    for (const Step& step : steps) {
        clock.advance(2.0);
        ASSERT_TRUE(step.edit()) << step.name;
        ASSERT_FALSE(same(seq->variation(0), states.back())) << step.name << " changed nothing";
        states.push_back(seq->variation(0));
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(seq->setChunk(70, nullptr, 0)) << steps[i - 1].name;
        EXPECT_TRUE(same(seq->variation(0), states[i - 1])) << "undo " << steps[i - 1].name;
    }
    EXPECT_FALSE(seq->setChunk(70, nullptr, 0));
    EXPECT_TRUE(same(seq->variation(0), states[0]));
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(seq->setChunk(71, nullptr, 0)) << steps[i - 1].name;
        EXPECT_TRUE(same(seq->variation(0), states[i])) << "redo " << steps[i - 1].name;
    }
    EXPECT_FALSE(seq->setChunk(71, nullptr, 0));
    // An edit after an undo drops the steps that redo would have reached.
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    ASSERT_TRUE(seq->setChunk(x7Tag("dels"), &first, 4));
    EXPECT_FALSE(seq->setChunk(71, nullptr, 0));
}

TEST_F(SliceSequenced, EachVariationKeepsItsOwnBoundedHistory)
{
    load(kFourQuarters);
    seq->setParameterValue(11, 1.0f / 11.0f);
    const auto image = variationImage({});
    ASSERT_TRUE(seq->setChunk(30, image.data(), int(image.size())));
    ManualHistoryClock clock;
    for (int i = 0; i < 40; ++i) {
        clock.advance(2.0);
        Seq::Slice s = {};
        s.position = 0.05f * float(i);
        s.level = 1.0f;
        ASSERT_TRUE(seq->setChunk(x7Tag("adds"), &s, 48));
    }
    int undone = 0;
    while (seq->setChunk(70, nullptr, 0))
        ++undone;
    EXPECT_EQ(undone, Seq::HistorySteps - 1);
    EXPECT_EQ(seq->variation(1).numSlices, 40 - (Seq::HistorySteps - 1));
    seq->setParameterValue(11, 0.0f);
    EXPECT_FALSE(seq->setChunk(70, nullptr, 0)) << "variation 1 was never edited";
    EXPECT_EQ(seq->variation(0).numSlices, 4);
    // A restored variation starts a history of its own.
    seq->setParameterValue(11, 1.0f / 11.0f);
    ASSERT_TRUE(seq->setChunk(30, image.data(), int(image.size())));
    EXPECT_FALSE(seq->setChunk(70, nullptr, 0));
}

// Slices added in quick succession are one step of the history, one added two seconds later
// another.
TEST_F(SliceSequenced, QuickEditsAreOneUndoStep)
{
    ManualHistoryClock clock;
    load(kFourQuarters);
    const Seq::Variation loaded = seq->variation(0);
    auto add = [&](float at) {
        Seq::Slice s = {};
        s.position = at;
        s.level = 1.0f;
        ASSERT_TRUE(seq->setChunk(x7Tag("adds"), &s, 48));
    };
    add(0.25f);
    clock.advance(0.5);
    add(0.75f);
    const Seq::Variation two = seq->variation(0);
    ASSERT_EQ(two.numSlices, loaded.numSlices + 2);
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_TRUE(same(seq->variation(0), loaded));
    EXPECT_FALSE(seq->setChunk(70, nullptr, 0));
    ASSERT_TRUE(seq->setChunk(71, nullptr, 0));

    clock.advance(2.0);
    add(1.25f);
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_TRUE(same(seq->variation(0), two));
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_TRUE(same(seq->variation(0), loaded));
}

// Undoing under a running loop: the slice that came back plays at its place.
TEST_F(SliceSequenced, UndoWhilePlayingBringsTheSliceBackIntoTime)
{
    load(kFourQuarters);
    key(0x90, 60, 100);
    render(256);
    const auto remove = edit(5, 1);
    ASSERT_TRUE(seq->setChunk(79, remove.data(), int(remove.size())));
    render(22050 * 2);
    EXPECT_EQ(triggerFrame(49), -1);
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    recorder->received.clear();
    render(22050 * 4);
    EXPECT_NEAR(triggerFrame(49), 22050 * 5, 1) << "at beat 1 of the next bar";
}

// Wild takes of a two-bar straight loop: every take keeps the loop's slices, its length and its
// half-beat grid, plays in time order, and revert brings back the loop as it was loaded.
TEST_F(SliceSequenced, RandomiserTakesStayOnTheLoopsGridAndRevertReturns)
{
    std::vector<SliceDef> rhythm;
    for (int bar = 0; bar < 2; ++bar)
        for (float at : {0.0f, 0.5f, 1.5f, 2.0f, 3.0f})
            rhythm.push_back({4.0f * float(bar) + at, int32_t(rhythm.size())});
    const int n = int(rhythm.size());
    load(rhythm, 8.0f);
    const Seq::Variation loaded = seq->variation(0);
    seq->setParameterValue(20, 1.0f);
    seq->seedRandomiser(7);
    key(0x90, 60, 100);
    int reordered = 0, moved = 0;
    for (int take = 0; take < 10; ++take) {
        ASSERT_TRUE(seq->setChunk(69, nullptr, 0));
        render(22050);
        const Seq::Variation& v = seq->variation(0);
        ASSERT_EQ(v.numSlices, n) << take;
        EXPECT_EQ(v.end, 8.0f);
        bool order = false, time = false;
        for (int i = 0; i < n; ++i) {
            const Seq::Slice& s = v.slices[i];
            EXPECT_GE(s.slice, 0) << take;
            EXPECT_LT(s.slice, n) << take;
            EXPECT_GE(s.position, 0.0f) << take;
            EXPECT_LT(s.position, 8.0f) << take;
            EXPECT_EQ(std::fmod(s.position, 0.5f), 0.0f) << take << " " << i;
            if (i > 0) {
                EXPECT_GE(s.position, v.slices[i - 1].position + 0.35f) << take << " crowded";
            }
            order |= s.slice != i;
            time |= s.position != loaded.slices[i].position;
        }
        reordered += order;
        moved += time;
    }
    EXPECT_GT(reordered, 0);
    EXPECT_GT(moved, 0) << "some takes shuffle the rhythm";
    EXPECT_TRUE(seq->running());
    for (const auto& t : triggers())
        EXPECT_EQ(t.second % 11025, 0) << "every trigger on the half-beat grid";
    ASSERT_TRUE(seq->setChunk(0, nullptr, 0));
    EXPECT_TRUE(same(seq->variation(0), loaded));
}

// Each settings switch varies its own setting, within its range, and nothing else; depth 0
// leaves the pattern as it is.
TEST_F(SliceSequenced, RandomiserVariesOnlyTheSwitchedSettingsWithinTheirRanges)
{
    struct Case
    {
        int parameter;
        float Seq::Slice::*field;
        float low, high;
    };
    const Case cases[] = {
        {22, &Seq::Slice::level, 0.0f, 1.0f},   {23, &Seq::Slice::pitch, -1.0f, 1.0f},
        {24, &Seq::Slice::filter, -1.0f, 1.0f}, {25, &Seq::Slice::decay, 0.0f, 1.0f},
        {26, &Seq::Slice::pan, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        for (float depth : {0.0f, 1.0f}) {
            SetUp();
            load(straight(16), 8.0f);
            const Seq::Variation before = seq->variation(0);
            seq->setParameterValue(21, 0.0f); // no reordering
            seq->setParameterValue(20, depth);
            seq->setParameterValue(c.parameter, 1.0f);
            ASSERT_TRUE(seq->setChunk(69, nullptr, 0));
            const Seq::Variation& v = seq->variation(0);
            int changed = 0;
            for (int i = 0; i < 16; ++i) {
                Seq::Slice expected = before.slices[i];
                const float value = v.slices[i].*c.field;
                EXPECT_GE(value, c.low) << c.parameter;
                EXPECT_LE(value, c.high) << c.parameter;
                changed += value != expected.*c.field;
                expected.*c.field = value;
                EXPECT_EQ(std::memcmp(&expected, &v.slices[i], sizeof expected), 0)
                    << c.parameter << " " << i;
            }
            if (depth == 0.0f) {
                EXPECT_EQ(changed, 0) << c.parameter;
            } else {
                EXPECT_GT(changed, 4) << c.parameter;
            }
        }
    }
    // Reverse turns events over and leaves their time and slice.
    SetUp();
    load(straight(16), 8.0f);
    seq->setParameterValue(21, 0.0f);
    seq->setParameterValue(20, 1.0f);
    seq->setParameterValue(27, 1.0f);
    ASSERT_TRUE(seq->setChunk(69, nullptr, 0));
    int reversed = 0;
    for (int i = 0; i < 16; ++i) {
        reversed += (seq->variation(0).slices[i].flags & Seq::Reversed) != 0;
        EXPECT_EQ(seq->variation(0).slices[i].slice, i);
    }
    EXPECT_GT(reversed, 0);
    EXPECT_LT(reversed, 16);
}

TEST_F(SliceSequenced, DisplayChunkDrawsTheEditVariation)
{
    load({{0.0f, 0}, {1.0f, 3, Seq::Muted, 0.5f}, {2.0f, 2, Seq::Reversed}, {5.0f, 1}});
    int size = 0;
    auto words = [&] {
        const auto* d = static_cast<const uint8_t*>(seq->getChunk(80, size));
        std::vector<int32_t> w(size_t(size / 4));
        std::memcpy(w.data(), d, w.size() * 4);
        return w;
    };
    auto f = [](int32_t w) {
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    };
    std::vector<int32_t> w = words();
    ASSERT_EQ(size, Seq::DisplayBytes);
    EXPECT_EQ(w[0], 4);
    EXPECT_EQ(f(w[1]), 4.0f);
    EXPECT_EQ(f(w[2]), 0.0f);
    EXPECT_EQ(w[3], 0);  // shown: level
    EXPECT_EQ(w[4], -1); // not playing
    struct Row
    {
        float position;
        int32_t slice, flags;
        float length;
    };
    const Row rows[] = {{0, 0, 0, 1}, {1, 3, Seq::Muted, 1}, {2, 2, Seq::Reversed, 3}, {5, 1, 0x100, 0}};
    for (int i = 0; i < 4; ++i) {
        const int32_t* r = &w[size_t(5 + 5 * i)];
        EXPECT_EQ(f(r[0]), rows[i].position) << i;
        EXPECT_EQ(r[1], rows[i].slice) << i;
        EXPECT_EQ(r[2], rows[i].flags) << i;
        EXPECT_EQ(f(r[3]), 1.0f) << i;
        EXPECT_EQ(f(r[4]), rows[i].length) << i;
    }
    EXPECT_EQ(w[5 + 5 * 4], 0) << "rows past the count are empty";
    seq->setParameterValue(15, UnitTables::SliceSequencer.rows[15].type->fromIndex(1)); // pitch
    key(0x90, 60, 100);
    render(256);
    w = words();
    EXPECT_EQ(w[3], 1);
    EXPECT_EQ(f(w[5 + 5 * 1 + 3]), 0.75f);
    EXPECT_EQ(f(w[5 + 5 * 0 + 3]), 0.5f);
    EXPECT_EQ(w[4], 0) << "the slice playing";
}

// The loop's slice start moved: the variations that play the loop straight follow a nudge.
TEST_F(SliceSequenced, MovedSliceStartsReachTheStraightVariations)
{
    load(kFourQuarters);
    const auto mixed = variationImage({{0.0f, 2}, {1.0f, 1}, {2.0f, 0}});
    ASSERT_TRUE(seq->setChunk(30, mixed.data(), int(mixed.size())));
    struct Case
    {
        float slice, to;
        float expected; // the slice's position in the straight variation afterwards
    };
    const Case cases[] = {
        {1, 1.2f, 1.2f}, {1, 0.76f, 0.76f}, {1, 1.25f, 1.0f}, {3, 4.0f, 3.0f}, {9, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SetUp();
        load(kFourQuarters);
        ASSERT_TRUE(seq->setChunk(30, mixed.data(), int(mixed.size())));
        const float move[2] = {c.slice, c.to};
        EXPECT_TRUE(seq->setChunk(x7Tag("movs"), move, 8));
        const int k = int(c.slice) < 4 ? int(c.slice) : 1;
        EXPECT_FLOAT_EQ(seq->variation(0).slices[k].position, c.expected) << c.slice << " " << c.to;
        EXPECT_EQ(seq->variation(1).slices[1].position, 1.0f) << "not a straight variation";
    }
    const float move[2] = {1, 1.1f};
    EXPECT_FALSE(seq->setChunk(x7Tag("movs"), move, 4));
    EXPECT_EQ(seq->variation(0).slices[1].position, 1.0f);
}

namespace {

using namespace ContentTest;

// A sliced loop as a sample file carries it: mono 16-bit audio with a click at each slice,
// its length in beats and the slices' start frames.
Bytes slicedLoop(int beats, const std::vector<int32_t>& starts, int32_t frames)
{
    Bytes audio;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t since = INT32_MAX;
        for (int32_t s : starts)
            if (s <= i)
                since = std::min(since, i - s);
        const double v =
            since < 2000 ? 20000.0 * std::exp(-since / 300.0) * ((since / 20) % 2 ? -1 : 1) : 0.0;
        putBe(audio, uint16_t(int16_t(v)), 2);
    }
    Bytes basc(16, 0);
    basc[6] = uint8_t(beats >> 8);
    basc[7] = uint8_t(beats);
    basc[15] = 4; // counted in quarter notes
    Bytes trns(80, 0);
    trns[74] = uint8_t(starts.size() >> 8);
    trns[75] = uint8_t(starts.size());
    trns.resize(80 + 24 * starts.size(), 0);
    for (size_t i = 0; i < starts.size(); ++i)
        for (int b = 0; b < 4; ++b)
            trns[80 + 24 * i + size_t(b)] = uint8_t(uint32_t(starts[i]) >> (24 - 8 * b));
    return aiffFile("AIFF", cat({chunk("COMM", commBody(1, uint32_t(frames), 16, 44100), true),
                                 chunk("basc", basc, true), chunk("trns", trns, true), ssndChunk(audio)}));
}

} // namespace

class SliceLoopImport : public SliceSequenced
{
protected:
    void SetUp() override
    {
        SliceSequenced::SetUp();
        seq->setContentCache(&cache);
    }
    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    bool import(const std::string& path) { return seq->setChunk(54, path.c_str(), int(path.size() + 1)); }

    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
};

// One bar of eight slices (a quarter note is 22050 frames): they become the edit variation
// and play where the loop has them.
TEST_F(SliceLoopImport, TheLoopsSlicesBecomeTheEditVariationAndPlayInTime)
{
    std::vector<int32_t> starts;
    for (int i = 0; i < 8; ++i)
        starts.push_back(i * 11025);
    seq->setParameterValue(11, 2.0f / 11.0f);
    ASSERT_TRUE(import(file("loop.aif", slicedLoop(4, starts, 88200))));
    const Seq::Variation& v = seq->variation(2);
    ASSERT_EQ(v.numSlices, 8);
    EXPECT_EQ(v.end, 4.0f);
    EXPECT_EQ(v.start, 0.0f);
    int n = 0;
    const auto* tags = static_cast<const uint8_t*>(seq->getChunk(41, n));
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(v.slices[i].position, 0.5f * float(i));
        EXPECT_EQ(v.slices[i].slice, i);
        EXPECT_EQ(v.slices[i].carried, tags[i]) << "the slice's class is its tag";
        EXPECT_FLOAT_EQ(v.slices[i].level, Seq::DefaultLevel);
    }
    EXPECT_NE(std::count(tags, tags + 8, 0), 8) << "the clicks are classed";
    EXPECT_TRUE(same(seq->referenceCopy(2), v)) << "revert returns to the import";
    EXPECT_NEAR(seq->getParameterValue(13), 0.399, 0.001) << "the editor's zoom fits the one bar";
    const int32_t third = 2;
    ASSERT_TRUE(seq->setChunk(x7Tag("patt"), &third, 4));
    render(256);
    key(0x90, 60, 100);
    render(22050 * 4);
    const auto t = triggers();
    ASSERT_GE(t.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t[size_t(i)].first, 48 + i);
        EXPECT_NEAR(t[size_t(i)].second, i == 0 ? 256 : i * 11025, 1) << "in the bar the transport is in";
    }
    // The import is one step of the variation's history.
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_EQ(seq->variation(2).numSlices, 0);
}

// A loop the player cannot use is refused and the variation and its tags stay as they were.
TEST_F(SliceLoopImport, AnUnusableLoopIsRefusedWithNothingChanged)
{
    const std::vector<int32_t> four = {0, 22050, 44100, 66150};
    const Bytes good = slicedLoop(4, four, 88200);
    std::vector<int32_t> many;
    for (int i = 0; i < Seq::MaxSlices + 1; ++i)
        many.push_back(i * 400);
    struct Case
    {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing file", dir.path().toStdString() + "/none.aif"},
        {"a REX file", file("loop.rx2", good)},
        {"cut short", file("cut.aif", Bytes(good.begin(), good.end() - 100000))},
        {"no slice list", file("plain.wav", wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)),
                                                         chunk("data", pcm16(4000))})))},
        {"no length in beats", file("nobeats.aif", slicedLoop(0, four, 88200))},
        {"more slices than a variation holds", file("many.aif", slicedLoop(4, many, 88200))},
        {"empty path", ""},
    };
    load(kFourQuarters);
    uint8_t tags[Seq::MaxSlices];
    std::fill(tags, tags + Seq::MaxSlices, uint8_t(5));
    ASSERT_TRUE(seq->setChunk(41, tags, sizeof tags));
    const Seq::Variation before = seq->variation(0);
    for (const Case& c : cases) {
        EXPECT_FALSE(import(c.path)) << c.name;
        EXPECT_TRUE(same(seq->variation(0), before)) << c.name;
        int n = 0;
        EXPECT_EQ(std::memcmp(seq->getChunk(41, n), tags, sizeof tags), 0) << c.name;
        EXPECT_FALSE(seq->setChunk(70, nullptr, 0)) << c.name << " left a history step";
    }
    EXPECT_TRUE(import(file("good.aif", good)));
}

// The loop gained a slice: straight variations gain its event and stay straight, others follow
// the renumbering, and a straight variation with no room is left as it was.
TEST_F(SliceSequenced, AnAddedLoopSliceReachesEveryVariation)
{
    load(kFourQuarters);
    const auto mixed = variationImage({{0.0f, 2}, {1.0f, 1}, {2.0f, 0}});
    ASSERT_TRUE(seq->setChunk(30, mixed.data(), int(mixed.size())));
    std::vector<SliceDef> full;
    for (int i = 0; i < Seq::MaxSlices; ++i)
        full.push_back({0.01f * float(i), i});
    const auto fullImage = variationImage(full);
    ASSERT_TRUE(seq->setChunk(31, fullImage.data(), int(fullImage.size())));
    const Seq::Variation fullBefore = seq->variation(2);
    const float added[2] = {2.0f, 1.5f};
    ASSERT_TRUE(seq->setChunk(x7Tag("adds"), added, 8));

    const Seq::Variation& s = seq->variation(0);
    ASSERT_EQ(s.numSlices, 5);
    const float positions[5] = {0.0f, 1.0f, 1.5f, 2.0f, 3.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.slices[i].slice, i);
        EXPECT_EQ(s.slices[i].position, positions[i]);
    }
    EXPECT_FLOAT_EQ(s.slices[2].level, Seq::DefaultLevel);
    const Seq::Variation& m = seq->variation(1);
    ASSERT_EQ(m.numSlices, 3);
    EXPECT_EQ(m.slices[0].slice, 3);
    EXPECT_EQ(m.slices[1].slice, 1);
    EXPECT_EQ(m.slices[2].slice, 0);
    EXPECT_TRUE(same(seq->variation(2), fullBefore));
    // Each changed variation can take the change back on its own.
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_EQ(seq->variation(0).numSlices, 4);
    EXPECT_EQ(seq->variation(1).slices[0].slice, 3);
}

// The sequencer above a real slice player: what the player makes of each slice's settings.
class SliceSequencerOverPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stream.info.setTempo(120.0);
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"" + std::string(upper) +
                                     "\" Name=\"Seq\" Children=\"1\">"
                                     "</X7Part><X7Part Type=\"SlicePlayer\" Name=\"P\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        patch->voices().pool = &pool;
        seq = unitNamed<Seq>(*patch, "Seq");
        rex = unitNamed<RexPlayer>(*patch, "Seq");
        player = unitNamed<SlicePlayer>(*patch, "P");
        ASSERT_TRUE((seq || rex) && player);
        player->attachToPatch(&patch->voices());
        // Unsynced: every key starts the variation at its beginning.
        if (seq)
            seq->setParameterValue(3, 1.0f);
        player->setContentCache(&cache);
        // Four slices of a quiet sine, half a beat each.
        ContentTest::Bytes pcm;
        for (int f = 0; f < 4 * 11025; ++f)
            ContentTest::putLe(pcm, uint16_t(int16_t(8000.0 * std::sin(f * 0.05))), 2);
        const auto wav = ContentTest::wavFile(
            ContentTest::cat({ContentTest::chunk("fmt ", ContentTest::fmtBody(1, 1, 44100, 16)),
                              ContentTest::chunk("data", pcm)}));
        const std::string path = dir.filePath("loop.wav").toStdString();
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(wav.data()), qint64(wav.size()));
        f.close();
        ASSERT_TRUE(player->setChunk(SlicePlayer::Content, path.c_str(), int(path.size()) + 1));
        std::string list = "v30 4 slices 2000000 uBeats: uBeat cue start end rev tail tag lev mute path";
        for (int k = 0; k < 4; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "\r\n%8d %6d %6d %6d %6d %d %d %d %d\tloop.wav", k * 500000,
                          k * 11025, k * 11025, (k + 1) * 11025, (k + 1) * 11025, 500, 1, 500, 0);
            list += line;
        }
        ASSERT_TRUE(player->setChunk(SlicePlayer::SliceInfo, list.c_str(), int(list.size()) + 1));
    }
    void TearDown() override { patch.reset(); }
    void render(int frames)
    {
        std::vector<float> left(256), right(256);
        float* channels[2] = {left.data(), right.data()};
        for (int done = 0; done < frames; done += 256) {
            patch->process(nullptr, channels, 256, nullptr, 0);
            stream.info.advance(256);
        }
    }
    const SlicePlayer::Voice* newestVoice() const
    {
        return player->voices ? player->voices->unitData<SlicePlayer::Voice>() : nullptr;
    }

    QTemporaryDir dir;
    Stream stream{44100.0f, 256};
    X7VoiceManager pool;
    X7ContentCache cache{new DefaultX7PathHandler};
    std::unique_ptr<X7Patch> patch;
    const char* upper = "SliceSequencer";
    Seq* seq = nullptr;
    RexPlayer* rex = nullptr;
    SlicePlayer* player = nullptr;
};

class RexPlayerOverPlayer : public SliceSequencerOverPlayer
{
protected:
    void SetUp() override
    {
        upper = "RexPlayer";
        SliceSequencerOverPlayer::SetUp();
    }
};

TEST_F(SliceSequencerOverPlayer, ThePlayerHearsEachSlicesPitchPanFilterAndReverse)
{
    struct Case
    {
        const char* what;
        SliceDef slice;
        double rateRatio; // against the same slice played plain
        float pan;
        float cutoff;
        bool reversed;
    } cases[] = {
        {"plain", {0.0f, 2}, 1.0, 0.5f, 0.0f, false},
        {"an octave up, hard left, filter half shut",
         {0.0f, 2, 0, 0.5f, 0.0f, 1.0f, 0.0f},
         2.0,
         0.0f,
         -3.45f,
         false},
        {"reversed to the loop's end", {0.0f, 2, Seq::Reversed}, 1.0, 0.5f, 0.0f, true},
    };
    double plainRate = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = variationImage({c.slice});
        ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
        const uint8_t on[3] = {0x90, 60, 100};
        patch->midiEvent(on);
        render(512);
        const SlicePlayer::Voice* v = newestVoice();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(player->view().lastTriggered, 2) << "slice 2 sounds, by its number";
        if (plainRate == 0.0)
            plainRate = v->baseRate;
        EXPECT_NEAR(v->baseRate / plainRate, c.rateRatio, 1e-3);
        EXPECT_NEAR(v->pan, c.pan, 1e-6);
        EXPECT_NEAR(v->cutoffOffset, c.cutoff, 1e-4);
        EXPECT_EQ(v->reader.outStep < 0, c.reversed);
        const uint8_t off[3] = {0x80, 60, 0};
        patch->midiEvent(off);
        const uint8_t kill[3] = {0xB0, 123, 0};
        patch->midiEvent(kill);
        render(22050);
    }
}

// A slice taken out of the loop goes from all twelve variations, and the slices after it move
// down so that every other event keeps its sound.
TEST_F(SliceSequenced, DeletedLoopSliceLeavesEveryVariationRenumbered)
{
    load(kFourQuarters);
    const auto mixed = variationImage({{0.0f, 2}, {1.0f, 1}, {1.5f, 1}, {3.0f, 3}});
    ASSERT_TRUE(seq->setChunk(30, mixed.data(), int(mixed.size())));
    uint8_t tags[Seq::MaxSlices] = {1, 2, 4, 8};
    ASSERT_TRUE(seq->setChunk(41, tags, sizeof tags));
    const int32_t second = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("dels"), &second, 4));
    const Seq::Variation& straight = seq->variation(0);
    ASSERT_EQ(straight.numSlices, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(straight.slices[i].slice, i) << "still straight";
    EXPECT_EQ(straight.slices[1].position, 2.0f);
    const Seq::Variation& other = seq->variation(1);
    ASSERT_EQ(other.numSlices, 2) << "both events of slice 1 are gone";
    EXPECT_EQ(other.slices[0].slice, 1);
    EXPECT_EQ(other.slices[1].slice, 2);
    int size = 0;
    const auto* stored = static_cast<const uint8_t*>(seq->getChunk(41, size));
    EXPECT_EQ(stored[1], 4);
    EXPECT_EQ(stored[2], 8);
    // A payload of the wrong size is refused and changes nothing; undo of variation 0's
    // deletion leaves variation 1's.
    EXPECT_FALSE(seq->setChunk(x7Tag("dels"), &second, 3));
    EXPECT_EQ(seq->variation(0).numSlices, 3);
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_EQ(seq->variation(0).numSlices, 4);
    EXPECT_EQ(seq->variation(1).numSlices, 2);
}

TEST_F(SliceSequenced, CopyPasteAndClearOfTheEditVariation)
{
    EXPECT_TRUE(seq->setChunk(74, nullptr, 0));
    EXPECT_EQ(seq->variation(0).numSlices, 0) << "an empty clipboard pastes nothing";
    load(kFourQuarters);
    ASSERT_TRUE(seq->setChunk(73, nullptr, 0));
    seq->setParameterValue(11, 2.0f / 11.0f);
    const auto one = variationImage({{0.5f, 7}}, 8.0f);
    ASSERT_TRUE(seq->setChunk(31, one.data(), int(one.size())));
    ASSERT_TRUE(seq->setChunk(74, nullptr, 0));
    EXPECT_EQ(std::memcmp(&seq->variation(2), &seq->variation(0), sizeof(Seq::Variation)), 0);
    ASSERT_TRUE(seq->setChunk(70, nullptr, 0));
    EXPECT_EQ(seq->variation(2).slices[0].slice, 7) << "paste is one undo step";

    // Clearing the playing variation stops it; the cleared one is 4 beats from the start.
    seq->setParameterValue(11, 0.0f);
    key(0x90, 60, 100);
    render(256);
    ASSERT_TRUE(seq->running());
    ASSERT_TRUE(seq->setChunk(75, nullptr, 0));
    render(256);
    EXPECT_FALSE(seq->running());
    EXPECT_EQ(seq->variation(0).numSlices, 0);
    EXPECT_EQ(seq->variation(0).end, 4.0f);
    EXPECT_EQ(seq->variation(0).start, 0.0f);
    EXPECT_EQ(seq->clipboard().numSlices, 4) << "the clipboard keeps its copy";
}

// Recording is told to the screen at once; stopping it stops an unlatched loop and leaves one
// undo step for the take.
TEST_F(SliceSequenced, RecordingFlagStopsAnUnlatchedLoopAndIsToldAtOnce)
{
    std::vector<int> seen;
    ASSERT_TRUE(seq->setObserver(new Watcher(&seen)));
    load(kFourQuarters);
    for (bool latched : {false, true}) {
        SCOPED_TRACE(latched);
        seq->setParameterValue(1, latched ? 1.0f : 0.0f);
        key(0x90, 60, 100);
        render(256);
        ASSERT_TRUE(seq->running());
        seen.clear();
        const uint8_t on = 1, off = 0;
        ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &on, 1));
        EXPECT_TRUE(seq->recording());
        EXPECT_EQ(seen, std::vector<int>{int(x7Tag("tran"))});
        int size = 0;
        EXPECT_EQ(static_cast<const int32_t*>(seq->getChunk(x7Tag("tran"), size))[4], 1);
        ASSERT_TRUE(seq->setChunk(63, &off, 1));
        EXPECT_FALSE(seq->recording());
        render(256);
        EXPECT_EQ(seq->running(), latched);
        key(0x80, 60, 0);
        seq->setParameterValue(1, 0.0f);
        render(256);
    }
    EXPECT_FALSE(seq->setChunk(x7Tag("reco"), nullptr, 0));
}

// The screen's variation buttons: 67 starts the variation its value names, 'untr' lets it go
// unless latched, and 67 without a value starts the last one again.
TEST_F(SliceSequenced, VariationButtonsStartAndReleaseTheLoop)
{
    const auto image = variationImage(kFourQuarters);
    ASSERT_TRUE(seq->setChunk(40, image.data(), int(image.size())));
    const float last = 1.0f;
    ASSERT_TRUE(seq->setChunk(67, &last, 4));
    render(256);
    EXPECT_TRUE(seq->running());
    EXPECT_EQ(seq->playVariation(), 11);
    ASSERT_TRUE(seq->setChunk(x7Tag("untr"), nullptr, 0));
    render(256);
    EXPECT_FALSE(seq->running());
    ASSERT_TRUE(seq->setChunk(67, nullptr, 0));
    render(256);
    EXPECT_TRUE(seq->running());
    EXPECT_EQ(seq->playVariation(), 11);
    seq->setParameterValue(1, 1.0f);
    ASSERT_TRUE(seq->setChunk(68, nullptr, 0));
    render(256);
    EXPECT_TRUE(seq->running()) << "latched";
    const float bad = NAN;
    EXPECT_TRUE(seq->setChunk(67, &bad, 4));
    EXPECT_EQ(seq->playVariation(), 11);
}

// The slice editor's commands, each on a fresh four-quarter variation, with the 1/16 edit grid.
TEST_F(SliceSequenced, SliceEditorCommands)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> edits;
        int viewParam;
        std::function<void(const Seq::Variation&)> check;
    };
    const Case cases[] = {
        {"insert snaps and replaces the event within the tolerance",
         {edit(4, 0, 1.06f, 9)},
         0,
         [](const Seq::Variation& v) {
             ASSERT_EQ(v.numSlices, 4);
             EXPECT_EQ(v.slices[1].slice, 9);
             EXPECT_EQ(v.slices[1].position, 1.0f);
             EXPECT_NEAR(v.slices[1].level, Seq::DefaultLevel, 1e-6);
         }},
        {"insert past the end is refused",
         {edit(4, 0, 3.96f, 9)},
         0,
         [](const Seq::Variation& v) { EXPECT_EQ(v.numSlices, 4); }},
        {"a drag snaps, re-sorts and follows the dragged event",
         {edit(0, 0), edit(1, 0, 1.52f, 5), edit(1, 0, 1.53f, 5), edit(13, 0)},
         0,
         [](const Seq::Variation& v) {
             ASSERT_EQ(v.numSlices, 4);
             EXPECT_EQ(v.slices[0].slice, 1);
             EXPECT_EQ(v.slices[1].slice, 5);
             EXPECT_EQ(v.slices[1].position, 1.5f);
         }},
        {"a free drag does not snap",
         {edit(0, 3), edit(1, 0, -0.1f, 3, 2)},
         0,
         [](const Seq::Variation& v) { EXPECT_NEAR(v.slices[3].position, 2.9f, 1e-6); }},
        {"pitch of all events moves by the change at the index and stays in range",
         {edit(3, 0, 1.0f, 0, 1)},
         1,
         [](const Seq::Variation& v) {
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(v.slices[i].pitch, 1.0f);
         }},
        {"reset of one event's pan",
         {edit(3, 2, 0.0f, 0, 0), edit(3, 2, 0.0f, 0, 4)},
         4,
         [](const Seq::Variation& v) { EXPECT_EQ(v.slices[2].pan, 0.5f); }},
        {"mute toggles",
         {edit(10, 1)},
         0,
         [](const Seq::Variation& v) { EXPECT_EQ(v.slices[1].flags, Seq::Muted); }},
        {"delete by index",
         {edit(5, 0)},
         0,
         [](const Seq::Variation& v) { EXPECT_EQ(v.slices[0].slice, 1); }},
        {"loop start and length",
         {edit(11, 0, 0.0625f), edit(12, 0, 0.5f)},
         0,
         [](const Seq::Variation& v) {
             EXPECT_EQ(v.start, 1.0f);
             EXPECT_EQ(v.end, 8.0f);
         }},
        {"a length before the loop start is refused",
         {edit(11, 0, 0.125f), edit(12, 0, 0.0625f)},
         0,
         [](const Seq::Variation& v) { EXPECT_EQ(v.end, 4.0f); }},
        {"extend repeats the loop after the end",
         {edit(9, 9)},
         0,
         [](const Seq::Variation& v) {
             ASSERT_EQ(v.numSlices, 8);
             EXPECT_EQ(v.end, 8.0f);
             EXPECT_EQ(v.slices[5].position, 5.0f);
             EXPECT_EQ(v.slices[5].slice, 1);
         }},
        {"an index out of range changes nothing",
         {edit(5, 4), edit(10, -1), edit(3, 99, 0.5f)},
         0,
         [](const Seq::Variation& v) { EXPECT_EQ(v.numSlices, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        load(kFourQuarters);
        seq->setParameterValue(16, 0.5f); // "1/16"
        seq->setParameterValue(15, float(c.viewParam) / 5.0f);
        for (const auto& e : c.edits)
            ASSERT_TRUE(seq->setChunk(79, e.data(), int(e.size())));
        c.check(seq->variation(0));
    }
    const auto shortEdit = edit(5, 0);
    EXPECT_FALSE(seq->setChunk(79, shortEdit.data(), 19));
}

// Auditioning a slice from the editor sounds it once at the next block with the template's
// settings, running or not.
TEST_F(SliceSequenced, EditorAuditionSoundsTheSliceOnce)
{
    load({{0.0f, 3, 0, 1.0f, -1.0f}});
    const auto byEvent = edit(6, 0);
    ASSERT_TRUE(seq->setChunk(79, byEvent.data(), int(byEvent.size())));
    const auto byNumber = edit(7, 12);
    ASSERT_TRUE(seq->setChunk(79, byNumber.data(), int(byNumber.size())));
    render(512);
    const auto t = triggers();
    ASSERT_EQ(t.size(), 1u) << "one pending audition at a time";
    EXPECT_EQ(t[0].first, 48 + 12);
    const Received* r = firstTrigger(60);
    float fine, cutoff;
    std::memcpy(&fine, r->bytes + NoteEvent::FineAt, 4);
    std::memcpy(&cutoff, r->bytes + NoteEvent::CutoffAt, 4);
    EXPECT_EQ(fine, 0.0f);
    EXPECT_EQ(cutoff, 1.0f);
    EXPECT_FALSE(seq->running());
}

// A MIDI file imported for the whole pattern lands in every variation, their revert copies and
// the clipboard; by path the same, and a missing file changes nothing.
TEST_F(SliceSequenced, ImportForAllVariationsFillsAllTwelve)
{
    MidiFileWriter writer;
    writer.begin("loop");
    writer.noteOn(49, 100);
    writer.advance(2.0);
    writer.noteOn(50, 100);
    int size = 0;
    const uint8_t* file = writer.finish(size);
    const std::vector<uint8_t> image(file, file + size);
    QTemporaryDir dir;
    const std::string path = dir.filePath("loop.mid").toStdString();
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    }
    const std::string missing = dir.filePath("none.mid").toStdString();
    struct Case
    {
        uint32_t id;
        bool byPath;
    } cases[] = {{58, false}, {59, false}, {x7Tag("imai"), false}, {61, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetUp();
        seq->setParameterValue(11, 3.0f / 11.0f);
        const bool ok = c.byPath ? seq->setChunk(c.id, path.c_str(), int(path.size()) + 1)
                                 : seq->setChunk(c.id, image.data(), int(image.size()));
        ASSERT_TRUE(ok);
        for (int v = 0; v < Seq::NumVariations; ++v) {
            ASSERT_EQ(seq->variation(v).numSlices, 2) << v;
            EXPECT_EQ(seq->variation(v).slices[1].slice, 2);
            EXPECT_EQ(seq->variation(v).slices[1].position, 2.0f);
            EXPECT_EQ(seq->referenceCopy(v).numSlices, 2);
        }
        EXPECT_EQ(seq->clipboard().numSlices, 2);
    }
    SetUp();
    ASSERT_TRUE(seq->setChunk(60, path.c_str(), int(path.size()) + 1));
    EXPECT_EQ(seq->variation(0).numSlices, 2);
    EXPECT_EQ(seq->variation(1).numSlices, 0) << "60 imports into the edit variation only";
    EXPECT_FALSE(seq->setChunk(61, missing.c_str(), int(missing.size()) + 1));
    EXPECT_EQ(seq->variation(1).numSlices, 0);
}

// Numeric start and stop, and a non-zero pre-roll that holds the loop stopped with the pending
// start dropped.
TEST_F(SliceSequenced, NumericStartStopAndPreRoll)
{
    load(kFourQuarters);
    ASSERT_TRUE(seq->setChunk(64, nullptr, 0));
    render(256);
    EXPECT_TRUE(seq->running());
    ASSERT_TRUE(seq->setChunk(65, nullptr, 0));
    render(256);
    EXPECT_FALSE(seq->running());
    ASSERT_TRUE(seq->setChunk(64, nullptr, 0));
    const uint8_t hold = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("prer"), &hold, 1));
    render(256);
    EXPECT_FALSE(seq->running());
    EXPECT_FALSE(seq->setChunk(x7Tag("prer"), &hold, 2));
}

// The slice settings chunk lists the unmuted slices inside the loop, eleven words each.
TEST_F(SliceSequenced, SliceSettingsChunkListsThePlayedSlices)
{
    const auto image = variationImage(
        {{0.0f, 0, 0, 0.25f, 0.5f, 0.75f, 0.1f}, {1.0f, 1, Seq::Muted}, {2.0f, 2, Seq::Reversed}, {3.0f, 3}},
        3.0f);
    ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
    seq->setParameterValue(16, 0.5f); // "1/16"
    int size = 0;
    const auto* words = static_cast<const float*>(seq->getChunk(62, size));
    ASSERT_EQ(size, 2 * 44) << "the muted one and the one past the end are left out";
    const float first[11] = {0.25f, 0.1f, 0.75f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f};
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(words[k], first[k]) << k;
    EXPECT_EQ(words[11 + 5], 1.0f) << "reversed";
}

// The REX player takes a sliced loop's timing for all four variations: one step per slice, each
// playing its own slice, the length rounded up to whole bars; a loop it cannot use changes none.
TEST_F(SliceLoopImport, RexPlayerImportsTheLoopsTimingIntoAllVariations)
{
    // A second patch beside the fixture's, with the REX player in it.
    struct Rig : SequencerPatch
    {
        using SequencerPatch::build;
        using SequencerPatch::patch;
        void TestBody() override {}
    } rex;
    rex.build("RexPlayer", "U");
    auto* player = unitNamed<RexPlayer>(*rex.patch, "U");
    ASSERT_TRUE(player);
    player->setContentCache(&cache);
    std::vector<int32_t> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(i * 11025);
    const std::string loop = file("loop.aif", slicedLoop(3, starts, 66150));
    ASSERT_TRUE(player->setChunk(20, loop.c_str(), int(loop.size()) + 1));
    for (int v = 0; v < RexPlayer::NumVariations; ++v) {
        const RexPlayer::Variation& w = player->variation(v);
        ASSERT_EQ(w.count, 6) << v;
        EXPECT_EQ(w.length, 4.0f) << "three beats play as one bar";
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(w.slices[k].kind[0], PartEvent::kEventSliceTrigger);
            EXPECT_EQ(w.slices[k].kind[1], 24 + k);
            EXPECT_FLOAT_EQ(w.slices[k].position, 0.5f * float(k));
        }
    }
    const std::string broken = file("broken.aif", Bytes{'F', 'O', 'R', 'M'});
    EXPECT_TRUE(player->setChunk(20, broken.c_str(), int(broken.size()) + 1));
    EXPECT_EQ(player->variation(3).count, 6);
}

// Keys 36 to 47 start variations 1 to 12; switching while playing keeps the bar's phase, and
// letting go of the last key stops an unlatched loop.
TEST_F(SliceSequenced, VariationKeysPickTheVariationAndKeepThePhase)
{
    load(kFourQuarters);
    const auto other = variationImage({{0.0f, 10}, {1.0f, 11}, {2.0f, 12}, {3.0f, 13}});
    ASSERT_TRUE(seq->setChunk(31, other.data(), int(other.size())));
    key(0x90, 38, 100);
    render(33075); // halfway through the second quarter
    EXPECT_TRUE(seq->running());
    EXPECT_EQ(seq->playVariation(), 2);
    EXPECT_EQ(triggers().front().first, 48 + 10);
    recorder->received.clear();
    key(0x90, 36, 100);
    render(22050 * 2);
    EXPECT_EQ(seq->playVariation(), 0);
    const auto t = triggers();
    ASSERT_FALSE(t.empty());
    EXPECT_NEAR(t.front().second, 44100, 1);
    EXPECT_EQ(t.front().first, 48 + 2) << "variation 1 goes on at its third quarter";
    key(0x80, 38, 0);
    render(256);
    EXPECT_TRUE(seq->running()) << "key 36 is still held";
    key(0x80, 36, 0);
    render(256);
    EXPECT_FALSE(seq->running());
    int size = 0;
    EXPECT_EQ(*static_cast<const int32_t*>(seq->getChunk(x7Tag("trig"), size)), 0);
}

// Zoom follow: after a zoom change the editor's view keeps its middle where it was.
TEST_F(SliceSequenced, ZoomFollowKeepsTheMiddleOfTheView)
{
    const auto middle = [](double zoom, double shift) {
        const double w = 0.050416667 + 0.94958335 * zoom * zoom;
        return 16.0 * (1.0 - 0.050416667 / w) * shift + 0.40333334 / w;
    };
    struct Case
    {
        float from, to, shift;
    } cases[] = {{0.5f, 0.8f, 0.5f}, {0.8f, 0.5f, 0.25f}, {0.3f, 0.9f, 0.1f}};
    for (const Case& c : cases) {
        seq->setParameterValue(13, c.from);
        seq->setParameterValue(12, c.shift);
        const double before = middle(c.from, seq->getParameterValue(12));
        seq->setParameterValue(13, c.to);
        ASSERT_TRUE(seq->setChunk(x7Tag("aush"), nullptr, 0));
        EXPECT_NEAR(middle(c.to, seq->getParameterValue(12)), before, 1e-3) << c.from << " to " << c.to;
    }
}

// Recording from keys: a key adds its slice at the play position on the edit grid and sounds
// it at once; the pattern plays it from the next turn; the erase key deletes what passes.
TEST_F(SliceSequenced, RecordedKeysBecomeSlicesAndTheEraseKeyDeletesThem)
{
    const uint8_t on = 1, off = 0;
    ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &on, 1));
    key(0x90, 50, 100); // an empty variation: the key starts it
    EXPECT_TRUE(seq->running());
    ASSERT_EQ(triggers().size(), 1u) << "heard at once";
    key(0x80, 50, 0);
    render(22050);
    key(0x90, 52, 90); // a little after beat 1: snapped onto it
    key(0x80, 52, 0);
    key(0x90, 40, 90); // a variation key has no slice to record
    const Seq::Variation& v = seq->variation(0);
    ASSERT_EQ(v.numSlices, 2);
    EXPECT_EQ(v.slices[0].slice, 2);
    EXPECT_FLOAT_EQ(v.slices[0].position, 0.0f);
    EXPECT_EQ(v.slices[1].slice, 4);
    EXPECT_FLOAT_EQ(v.slices[1].position, 1.0f);
    EXPECT_EQ(seq->playVariation(), 0);
    recorder->received.clear();
    render(22050 * 4);
    const auto t = triggers();
    ASSERT_EQ(t.size(), 2u) << "each once per turn, the fresh one not doubled";
    EXPECT_EQ(t[0].first, 50);
    EXPECT_EQ(t[1].first, 52);
    EXPECT_NEAR(t[1].second - t[0].second, 22050, 1);

    // Holding the erase key while the loop's start passes takes slice 2 out; its release ends
    // erasing.
    key(0x90, 47, 100);
    render(22050 * 3);
    key(0x80, 47, 0);
    ASSERT_EQ(v.numSlices, 1);
    EXPECT_EQ(v.slices[0].slice, 4);
    render(22050 * 4);
    EXPECT_EQ(v.numSlices, 1);
    ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &off, 1));
    render(256);
    EXPECT_FALSE(seq->running());
}

// A variation key shows its variation in the editor, and the editor's lane scrolls along with
// the play position; both only when their follow switch is on, and only from the control side.
TEST_F(SliceSequenced, EditorFollowsTheKeysVariationAndThePlayPosition)
{
    const auto image = variationImage(kFourQuarters);
    ASSERT_TRUE(seq->setChunk(29, image.data(), int(image.size())));
    ASSERT_TRUE(seq->setChunk(30, image.data(), int(image.size())));
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        seq->setParameterValue(17, follow ? 1.0f : 0.0f);
        seq->setParameterValue(11, 0.0f);
        key(0x90, 36, 100);
        render(256);
        key(0x90, 37, 100);
        render(256);
        EXPECT_EQ(seq->editVariation(), 0) << "not from the audio side";
        seq->forwardToObserver();
        EXPECT_EQ(seq->playVariation(), 1);
        EXPECT_EQ(seq->editVariation(), follow ? 1 : 0);
        key(0x80, 36, 0);
        key(0x80, 37, 0);
        render(256);
    }

    // At full zoom the lane shows about 0.8 beat: it keeps the position in view as it plays.
    seq->setParameterValue(13, 1.0f);
    seq->setParameterValue(12, 0.0f);
    seq->setParameterValue(1, 1.0f);
    key(0x90, 36, 100);
    const double w = 0.050416667 + 0.94958335;
    const double span = 0.8066667 / w;
    double maxShift = 0.0;
    for (int block = 0; block < 3 * 22050 / 256; ++block) {
        render(256);
        seq->forwardToObserver();
        const double s = seq->getParameterValue(12);
        const double left = (1.0 - 0.050416667 / w) * 16.0 * s;
        // Past the last slice the position already counts towards the next turn.
        const double q = seq->position() < 0.0 ? seq->position() + 4.0 : seq->position();
        ASSERT_GE(q, left - 0.1) << block;
        ASSERT_LE(q, left + span + 0.1) << block;
        maxShift = std::max(maxShift, s);
    }
    EXPECT_GT(maxShift, 0.1);
    EXPECT_TRUE(seq->running()) << "scrolling does not realign or stop the loop";
    seq->setParameterValue(18, 0.0f);
    const float held = seq->getParameterValue(12);
    render(22050);
    seq->forwardToObserver();
    EXPECT_EQ(seq->getParameterValue(12), held);
}

// The REX player's slice k is note k + 24, the slice player's note 48: the record's slice
// number makes them meet, for the loop and for the single slices below the split.
TEST_F(RexPlayerOverPlayer, EachSliceOfTheLoopSoundsAsItselfOnARealSlicePlayer)
{
    ASSERT_TRUE(rex);
    std::vector<uint8_t> image(8 + 4 * 40, 0);
    const int32_t count = 4;
    const float length = 2.0f;
    std::memcpy(image.data(), &count, 4);
    std::memcpy(image.data() + 4, &length, 4);
    const int order[4] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
        RexPlayer::Slice s = {};
        s.kind[0] = PartEvent::kEventSliceTrigger;
        s.kind[1] = uint8_t(24 + order[i]);
        s.kind[2] = 100;
        s.position = 0.5f * float(i);
        std::memcpy(image.data() + 8 + i * 40, &s, 40);
    }
    ASSERT_TRUE(rex->setChunk(12, image.data(), int(image.size())));
    const uint8_t on[3] = {0x90, 60, 100};
    patch->midiEvent(on);
    for (int i = 0; i < 4; ++i) {
        render(11025 / 2);
        EXPECT_EQ(player->view().lastTriggered, order[i]) << "step " << i;
        const SlicePlayer::Voice* v = newestVoice();
        ASSERT_NE(v, nullptr) << "step " << i;
        render(11025 / 2);
    }
    const uint8_t off[3] = {0x80, 60, 0};
    patch->midiEvent(off);
    render(22050);
    EXPECT_FALSE(rex->running());

    struct Case
    {
        int key;
        int slice; // -1: nothing sounds
    } cases[] = {{25, 1}, {27, 3}, {23, -1}};
    for (const Case& c : cases) {
        const int before = player->view().lastTriggered;
        const uint8_t single[3] = {0x90, uint8_t(c.key), 100};
        patch->midiEvent(single);
        render(256);
        EXPECT_EQ(player->view().lastTriggered, c.slice < 0 ? before : c.slice) << c.key;
        const uint8_t release[3] = {0x80, uint8_t(c.key), 0};
        patch->midiEvent(release);
        render(256);
    }
}

// The settings records given before an import go to its slices in order, when there is one
// per slice; they serve that import only, and a table for another count changes nothing.
TEST_F(SliceSequenced, ImportSettingsGiveTheImportedSlicesTheirSounds)
{
    MidiFileWriter writer;
    writer.begin("loop");
    writer.noteOn(48, 127);
    writer.advance(1.0);
    writer.noteOn(49, 127);
    int size = 0;
    const uint8_t* file = writer.finish(size);
    const std::vector<uint8_t> image(file, file + size);
    // pitch, pan, decay, 1, filter, reverse, 0, unused, grid, 0, 0
    // Room for the stray tail each case sends after its records.
    const float two[3][11] = {{0.5f, 0.0f, 0.25f, 1.0f, -0.5f, 1.0f}, {-0.25f, 1.0f, NAN, 1.0f, 0.0f, 0.0f}};
    struct Case
    {
        const char* what;
        int records;
        bool applied;
    } cases[] = {{"one per slice", 2, true}, {"one too few", 1, false}, {"none given", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(seq->setChunk(62, two, c.records * 44 + 3)); // a stray tail is left out
        ASSERT_TRUE(seq->setChunk(57, image.data(), int(image.size())));
        const Seq::Variation& v = seq->variation(0);
        ASSERT_EQ(v.numSlices, 2);
        EXPECT_EQ(v.slices[0].pitch, c.applied ? 0.5f : 0.0f);
        EXPECT_EQ(v.slices[0].pan, c.applied ? 0.0f : 0.5f);
        EXPECT_EQ(v.slices[0].decay, c.applied ? 0.25f : 1.0f);
        EXPECT_EQ(v.slices[0].filter, c.applied ? -0.5f : 1.0f);
        EXPECT_EQ((v.slices[0].flags & Seq::Reversed) != 0, c.applied);
        EXPECT_EQ(v.slices[1].pan, c.applied ? 1.0f : 0.5f);
        EXPECT_EQ(v.slices[1].decay, 1.0f) << "a value that is no number keeps the default";
        // The table is spent: the same file again imports plain.
        ASSERT_TRUE(seq->setChunk(57, image.data(), int(image.size())));
        EXPECT_EQ(seq->variation(0).slices[0].pitch, 0.0f);
    }
}
