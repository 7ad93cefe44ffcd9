#include "SequencerFixture.h"

#include "units/X7MidiFile.h"
#include "units/sequencers/SliceSequencer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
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
            if (r.bytes[0] == PartEvent::kEventSliceTrigger)
                out.push_back({r.bytes[1], r.renderedBefore});
        return out;
    }
    const Received* firstTrigger(int note) const
    {
        for (const Received& r : recorder->received)
            if (r.bytes[0] == PartEvent::kEventSliceTrigger && r.bytes[1] == note)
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

TEST_F(SliceSequenced, InstrumentEventCarriesTheSliceSettings)
{
    load({{0.0f, 5, 0, 0.5f, 0.0f, 0.75f, 0.25f}});
    key(0x90, 60, 100);
    render(256);
    const Received* r = firstTrigger(48 + 5);
    ASSERT_NE(r, nullptr);
    int32_t pitch;
    float one, filter, decay, pan;
    std::memcpy(&pitch, r->bytes + 8, 4);
    std::memcpy(&one, r->bytes + 12, 4);
    std::memcpy(&filter, r->bytes + 32, 4);
    std::memcpy(&decay, r->bytes + 36, 4);
    std::memcpy(&pan, r->bytes + 40, 4);
    EXPECT_EQ(r->bytes[2], 127);
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(filter, 0.5f);
    EXPECT_EQ(decay, 0.75f);
    EXPECT_EQ(pan, 0.25f);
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
        if (r.bytes[0] == PartEvent::kEventSliceTrigger) {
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
    const int32_t first = 0;
    ASSERT_TRUE(seq->setChunk(x7Tag("dels"), &first, 4));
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
    EXPECT_EQ(seen, std::vector<int>{int(x7Tag("tran"))});
    seen.clear();
    const int32_t second = 1;
    seq->setChunk(x7Tag("patt"), &second, 4);
    render(256); // an empty variation: it stops
    seq->forwardToObserver();
    EXPECT_EQ(seen, (std::vector<int>{int(x7Tag("crev")), int(x7Tag("tran")), int(x7Tag("patt"))}));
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
