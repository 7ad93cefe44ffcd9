#include "dsp/tests/HistoryClock.h"
#include "dsp/tests/SequencerFixture.h"

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/MonoPianoRoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Roll = MonoPianoRoll;

// A piano roll created by type name in a patch, edited through its chunks as the editor does.
class PianoRoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"MonoPianoRoll\" Name=\"Roll\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        roll = unitNamed<Roll>(*patch, "Roll");
        ASSERT_TRUE(roll);
    }
    void edit(int command, int index, int value, int flags = 0)
    {
        const int32_t m[4] = {command, index, value, flags};
        ASSERT_TRUE(roll->setChunk(78, m, sizeof m));
    }
    bool chunk(uint32_t id, float x) { return roll->setChunk(id, &x, 4); }
    const Roll::Phrase& phrase() const { return roll->phrase(roll->editPhrase()); }

    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    Roll* roll = nullptr;
};

} // namespace

TEST_F(PianoRoll, LoopAndResetChunks)
{
    EXPECT_EQ(phrase().loopEnd, 8.0f);
    ASSERT_TRUE(chunk(88, 0.3f));
    EXPECT_EQ(phrase().loopEnd, 5.0f);
    ASSERT_TRUE(chunk(88, 1.0f));
    ASSERT_TRUE(chunk(89, 5.0f / 16.0f));
    EXPECT_EQ(phrase().loopStart, 5.0f);
    ASSERT_TRUE(chunk(88, 0.3f)); // not below loopStart + 1
    EXPECT_EQ(phrase().loopEnd, 6.0f);

    struct
    {
        float asked, phraseLength;
    } resets[] = {{10.6f, 12.0f}, {2.0f, 4.0f}, {40.0f, 16.0f}};
    for (const auto& r : resets) {
        ASSERT_TRUE(chunk(90, r.asked));
        for (int i = 0; i < Roll::NumPhrases; ++i) {
            const auto& p = roll->phrase(i);
            EXPECT_EQ(p.loopEnd, r.phraseLength) << r.asked;
            ASSERT_EQ(p.noteCount, 1);
            EXPECT_EQ(p.notes[0].pitch, 12);
            EXPECT_EQ(p.notes[0].length, roll->grid());
        }
    }
}

TEST_F(PianoRoll, AddingANoteKeepsThePhraseMonophonic)
{
    ManualHistoryClock clock;
    ASSERT_EQ(roll->grid(), 0.25f);
    edit(Roll::AddNote, 0, 60);
    edit(Roll::ResizeNote, 0, 8); // two beats long
    ASSERT_EQ(phrase().noteCount, 1);
    ASSERT_EQ(phrase().notes[0].length, 2.0f);
    // Over its second half: the older note now ends where the new one starts.
    edit(Roll::AddNote, 4, 64);
    ASSERT_EQ(phrase().noteCount, 2);
    EXPECT_EQ(phrase().notes[0].length, 1.0f);
    EXPECT_EQ(phrase().notes[1].start, 1.0f);
    EXPECT_EQ(phrase().notes[1].pitch, 64);

    // Less than one grid unit after a note's start: that note goes.
    edit(Roll::ResizeNote, 1, 8); // 1.0 .. 2.0
    edit(Roll::AddNote, 4, 67);
    ASSERT_EQ(phrase().noteCount, 2);
    EXPECT_EQ(phrase().notes[1].pitch, 67);

    const Roll::Phrase before = phrase();
    clock.advance(2.0); // a later edit: its own undo step
    edit(Roll::DeleteNote, 1, 0);
    EXPECT_EQ(phrase().noteCount, 1);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);

    // Indexes at or above the note count change nothing.
    for (int c : {Roll::DeleteNote, Roll::ResizeNote, Roll::ToggleMute})
        edit(c, 2, 4);
    edit(Roll::DeleteNote, -1, 0);
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);
}

// Notes added in quick succession come back as one undo step, a note added two seconds later
// as another; a drag of a note is one step however long it takes.
TEST_F(PianoRoll, QuickEditsAreOneUndoStep)
{
    ManualHistoryClock clock;
    const Roll::Phrase empty = phrase();
    edit(Roll::AddNote, 0, 60);
    clock.advance(0.5);
    edit(Roll::AddNote, 4, 62);
    ASSERT_EQ(phrase().noteCount, 2);
    const Roll::Phrase two = phrase();
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(phrase().noteCount, 0);
    EXPECT_FALSE(roll->undoEditPhrase());
    ASSERT_TRUE(roll->redoEditPhrase());

    clock.advance(2.0);
    edit(Roll::AddNote, 8, 64);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &two, sizeof two), 0);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &empty, sizeof empty), 0);
    ASSERT_TRUE(roll->redoEditPhrase());

    clock.advance(2.0);
    edit(Roll::BeginEdit, 0, 0);
    edit(Roll::MoveNote, 0, 12, 60);
    clock.advance(3.0);
    edit(Roll::MoveNote, 0, 14, 60);
    edit(Roll::EndMultiStep, 0, 0);
    ASSERT_EQ(phrase().notes[1].start, 3.5f);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &two, sizeof two), 0) << "the drag is one step";
}

TEST_F(PianoRoll, PhraseChunksAreBounded)
{
    std::vector<uint8_t> image(12 + 36 * 3, 0);
    Roll::Phrase p{};
    p.noteCount = 3;
    p.loopEnd = 4.0f;
    for (int k = 0; k < 3; ++k)
        p.notes[k] = {k * 1.0f, 0.5f, 60 + k, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    std::memcpy(image.data(), &p, image.size());
    ASSERT_TRUE(roll->setChunk(28, image.data(), int(image.size())));
    EXPECT_EQ(roll->phrase(1).noteCount, 3);
    int size = 0;
    const void* out = roll->getChunk(28, size);
    ASSERT_EQ(size, int(image.size()));
    EXPECT_EQ(std::memcmp(out, image.data(), image.size()), 0);

    // A count beyond the notes carried, or beyond 64, is cut to what the payload holds.
    p.noteCount = 1000;
    std::memcpy(image.data(), &p, 4);
    ASSERT_TRUE(roll->setChunk(29, image.data(), int(image.size())));
    EXPECT_EQ(roll->phrase(2).noteCount, 3);
    std::vector<uint8_t> big(sizeof(Roll::Phrase) + 1, 0);
    EXPECT_FALSE(roll->setChunk(30, big.data(), int(big.size())));
    EXPECT_FALSE(roll->setChunk(30, big.data(), 11));

    const std::string name(126, 'n');
    EXPECT_FALSE(roll->setChunk(39, name.c_str(), int(name.size()) + 1));
    EXPECT_TRUE(roll->setChunk(39, "Bass", 5));
    EXPECT_STREQ(roll->phraseName(0), "Bass");
}

namespace {

constexpr double kBeat = 22050.0; // 120 BPM at 44.1 kHz

void captureLine(const char* line, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// A piano roll above a recorder, keyed through the patch's MIDI input and rendered in
// 256-frame blocks over a simulated transport.
class RollPlaying : public SequencerPatch
{
protected:
    void SetUp() override
    {
        stream.info.setTempo(120.0);
        build("MonoPianoRoll", "Roll");
        roll = unitNamed<Roll>(*patch, "Roll");
        ASSERT_TRUE(roll && recorder);
    }
    void TearDown() override
    {
        x7SetDebugSink(nullptr, nullptr);
        x7SetDebugMask(0);
    }
    struct Event
    {
        int kind, note, value, frame;
    };
    std::vector<Event> events(int kind) const
    {
        std::vector<Event> out;
        for (const Received& r : recorder->received)
            if (r.bytes[0] == kind && (kind != 0x80 || r.bytes[2] == 0 || r.bytes[2] == 128))
                out.push_back({r.bytes[0], r.bytes[1], r.bytes[2], r.renderedBefore});
        return out;
    }
    // Note-offs that end a sounding note (not the one sent just before each start).
    std::vector<Event> endings() const
    {
        std::vector<Event> out;
        const auto starts = events(PartEvent::kEventNoteStart);
        for (const Event& e : events(0x80)) {
            bool beforeStart = false;
            for (const Event& s : starts)
                beforeStart = beforeStart || (s.frame == e.frame && s.note == e.note);
            if (!beforeStart)
                out.push_back(e);
        }
        return out;
    }
    static Roll::Note note(float start, float length, int pitch, int flags = 0)
    {
        return {start, length, pitch, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, flags};
    }
    void load(int phrase, std::vector<Roll::Note> notes, float loopEnd = 8.0f)
    {
        Roll::Phrase p = {};
        p.noteCount = int(notes.size());
        p.loopEnd = loopEnd;
        for (size_t i = 0; i < notes.size(); ++i)
            p.notes[i] = notes[i];
        ASSERT_TRUE(roll->setChunk(27 + phrase, &p, 12 + 36 * p.noteCount));
    }

    Roll* roll = nullptr;
};

} // namespace

TEST_F(RollPlaying, OneNotePlaysEveryLoopAndEndsFiveSamplesEarly)
{
    load(0, {note(0.0f, 0.25f, 12)});
    key(0x90, 36, 100);
    ASSERT_TRUE(roll->playing());
    render(int(17 * kBeat));
    const auto starts = events(PartEvent::kEventNoteStart);
    ASSERT_EQ(starts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(starts[i].note, 60);
        EXPECT_EQ(starts[i].value, 127);
        EXPECT_NEAR(starts[i].frame, i * 8 * kBeat, 1.0) << i;
    }
    const auto ends = endings();
    ASSERT_GE(ends.size(), 1u);
    EXPECT_NEAR(ends[0].frame, 0.25 * kBeat - 5, 1.0);
    int size = 0;
    EXPECT_GE(*static_cast<const float*>(roll->getChunk(80, size)), 0.0f);
}

TEST_F(RollPlaying, GlidingNoteOverlapsThePreviousOne)
{
    load(0, {note(0.0f, 0.25f, 12), note(0.25f, 0.25f, 14, 2)});
    key(0x90, 36, 100);
    render(int(kBeat));
    const auto starts = events(PartEvent::kEventNoteStart);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[1].note, 62);
    const auto ends = endings();
    ASSERT_GE(ends.size(), 1u);
    EXPECT_EQ(ends[0].note, 60);
    EXPECT_NEAR(ends[0].frame, starts[1].frame + 10, 1.0);
    // The gliding note is announced to the instrument first.
    EXPECT_EQ(events(0x30).size(), 1u);
}

TEST_F(RollPlaying, TriggerKeysSelectPhrasesAndStopUnlessLatched)
{
    load(3, {note(0.0f, 0.25f, 12)});
    key(0x90, 35, 100); // below the trigger range
    EXPECT_FALSE(roll->playing());
    key(0x90, 39, 100);
    EXPECT_TRUE(roll->playing());
    EXPECT_EQ(roll->playPhrase(), 3);
    EXPECT_EQ(roll->editPhrase(), 3); // KeyFollow
    key(0x80, 39, 0);
    EXPECT_TRUE(roll->playing()); // the stop waits for the block
    render(256);
    EXPECT_FALSE(roll->playing());
    int size = 0;
    EXPECT_EQ(*static_cast<const float*>(roll->getChunk(80, size)), -1.0f);

    roll->setParameterValue(1, 1.0f); // latch
    key(0x90, 39, 100);
    key(0x80, 39, 0);
    render(256);
    EXPECT_TRUE(roll->playing());
    // The stop request while latched stops at once.
    ASSERT_TRUE(roll->setChunk(x7Tag("X7zz"), nullptr, 0));
    render(256);
    EXPECT_FALSE(roll->playing());
}

TEST_F(RollPlaying, TransposeRangeAndScaleFitting)
{
    load(0, {note(0.0f, 0.25f, 12)});
    roll->setParameterValue(18, UnitTables::MonoPianoRoll.rows[18].type->fromIndex(1));
    key(0x90, 36 + 26, 100); // two semitones up
    EXPECT_EQ(roll->transposition(), 2);
    key(0x90, 36, 100);
    render(256);
    ASSERT_EQ(events(PartEvent::kEventNoteStart).size(), 1u);
    EXPECT_EQ(events(PartEvent::kEventNoteStart)[0].note, 62);

    // "C" major moves a semitone above the root up; "cm" moves its major third down.
    roll->setParameterValue(18, 0.0f);
    const auto* scale = UnitTables::MonoPianoRoll.rows[8].type;
    roll->setParameterValue(8, scale->fromIndex(1));
    EXPECT_EQ(roll->fitPitch(1), 2);
    roll->setParameterValue(8, scale->fromIndex(2));
    EXPECT_EQ(roll->fitPitch(4), 3);
    roll->setParameterValue(8, 0.0f);
    EXPECT_EQ(roll->fitPitch(1), 1);
}

TEST_F(RollPlaying, SameNoteTwiceWithinTheWindowIsBlockedAndLogged)
{
    std::vector<std::string> lines;
    x7SetDebugSink(&captureLine, &lines);
    x7SetDebugMask(X7DebugLevel::Sequencer);
    load(0, {note(0.0f, 0.25f, 12)});
    key(0x90, 36, 100);
    render(256);
    key(0x91, 36, 100); // the same phrase again, keeping its position
    render(256);
    EXPECT_EQ(events(PartEvent::kEventNoteStart).size(), 1u);
    roll->forwardToObserver();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("PhraseSeq: double trigger detected and blocked [ patt 0, eve 0 ]"),
              std::string::npos);
}

TEST_F(RollPlaying, RecordedNoteGrowsOnTheGrid)
{
    const uint8_t on = 1;
    ASSERT_TRUE(roll->setChunk(x7Tag("reco"), &on, 1));
    key(0x90, 36, 100); // starts the empty phrase: recording keeps it running
    ASSERT_TRUE(roll->playing());
    render(int(kBeat) - 34); // just before beat 1
    key(0x90, 72, 90);
    ASSERT_EQ(roll->phrase(0).noteCount, 1);
    EXPECT_EQ(roll->phrase(0).notes[0].start, 1.0f);
    EXPECT_EQ(roll->phrase(0).notes[0].pitch, 24);
    render(int(0.6 * kBeat));
    EXPECT_FLOAT_EQ(roll->phrase(0).notes[0].length, 0.5f);
    key(0x80, 72, 0);
    render(int(0.5 * kBeat));
    EXPECT_FLOAT_EQ(roll->phrase(0).notes[0].length, 0.5f);
}

TEST_F(PianoRoll, PageValuesTransformsAndClipboard)
{
    const auto* page = UnitTables::MonoPianoRoll.rows[17].type;
    edit(Roll::AddNote, 0, 120);
    struct
    {
        int page, value;
        float Roll::Note::*field;
        float expected;
    } rows[] = {
        {Roll::PanPage, 200, &Roll::Note::pan, 1.0f},
        {Roll::PanPage, 3, &Roll::Note::pan, -0.84f},
        {Roll::VelocityPage, 50, &Roll::Note::velocity, 0.5f},
        {Roll::FilterPage, 0, &Roll::Note::filter, 0.08f},
        {Roll::DecayPage, 100, &Roll::Note::decay, 1.0f},
    };
    for (const auto& r : rows) {
        roll->setParameterValue(17, page->fromIndex(r.page));
        edit(Roll::SetPageValue, 0, r.value);
        EXPECT_NEAR(phrase().notes[0].*r.field, r.expected, 1e-5f) << r.page << " " << r.value;
    }
    roll->setParameterValue(17, page->fromIndex(Roll::GlidePage));
    edit(Roll::SetPageValue, 0, 60);
    EXPECT_EQ(phrase().notes[0].flags & 2, 2);

    edit(Roll::Transform, 1, 0); // an octave up stops at 127
    EXPECT_EQ(phrase().notes[0].pitch, 127);
    edit(Roll::Transform, 2, 0);
    EXPECT_EQ(phrase().notes[0].pitch, 115);

    // Copy, clear and paste give the phrase back.
    const Roll::Phrase before = phrase();
    edit(Roll::CopyPhrase, 0, 0);
    edit(Roll::ClearPhrase, 0, 0);
    EXPECT_EQ(phrase().noteCount, 0);
    EXPECT_EQ(phrase().loopEnd, 4.0f);
    edit(Roll::PastePhrase, 0, 0);
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);
}

TEST_F(PianoRoll, DragsApplyToTheStartingStateUntilHeld)
{
    edit(Roll::AddNote, 0, 10);
    edit(Roll::BeginMultiStep, 0, 0);
    edit(Roll::MoveNote, 0, 4, 12); // to beat 1, pitch 12
    edit(Roll::MoveNote, 0, 8, 14); // from the start again: beat 2, pitch 14
    ASSERT_EQ(phrase().noteCount, 1);
    EXPECT_EQ(phrase().notes[0].start, 2.0f);
    EXPECT_EQ(phrase().notes[0].pitch, 14);
    edit(Roll::HoldAndRestore, 0, 0); // cancels the drag
    EXPECT_EQ(phrase().notes[0].start, 0.0f);
    EXPECT_EQ(phrase().notes[0].pitch, 10);
    edit(Roll::EndMultiStep, 0, 0);
    edit(Roll::AddCopy, 8, 11, 0); // a copy of note 0 at beat 2
    ASSERT_EQ(phrase().noteCount, 2);
    EXPECT_EQ(phrase().notes[1].pitch, 11);
    EXPECT_EQ(roll->selectedNote(), 1);
    // A copy of a note that does not exist adds nothing.
    edit(Roll::AddCopy, 12, 11, 5);
    EXPECT_EQ(phrase().noteCount, 2);
}

TEST_F(PianoRoll, RandomiserVariesOnlyTheChosenAspectWithinRange)
{
    ManualHistoryClock clock;
    for (int k = 0; k < 8; ++k)
        edit(Roll::AddNote, 2 * k, 10 + k);
    roll->setParameterValue(21, 0.0f); // no reordering
    roll->setParameterValue(22, 1.0f); // level only
    roll->setParameterValue(20, 1.0f); // full depth
    const Roll::Phrase start = phrase();
    x7RandomSeed(7);
    edit(Roll::Randomise, 0, 0);
    const Roll::Phrase first = phrase();
    int changedVelocities = 0;
    for (int k = 0; k < 8; ++k) {
        const Roll::Note& n = first.notes[k];
        EXPECT_GE(n.velocity, 0.008f);
        EXPECT_LE(n.velocity, 1.0f);
        changedVelocities += n.velocity != start.notes[k].velocity;
        EXPECT_EQ(n.pitch, start.notes[k].pitch);
        EXPECT_EQ(n.start, start.notes[k].start);
        EXPECT_EQ(n.filter, start.notes[k].filter);
        EXPECT_EQ(n.pan, start.notes[k].pan);
    }
    EXPECT_GT(changedVelocities, 0);
    // A second press varies the same starting phrase; history back returns the first result.
    edit(Roll::Randomise, 0, 0);
    edit(Roll::RandomBack, 0, 0);
    EXPECT_EQ(std::memcmp(&phrase(), &first, sizeof first), 0);
    // The result stepped back to is what a later edit's undo returns to.
    clock.advance(2.0);
    edit(Roll::AddNote, 62, 60);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &first, sizeof first), 0);
}

namespace {

struct MidiNote
{
    double beat;
    int status, data1, data2;
};

// A format-0 Standard MIDI file of 480 ticks per quarter note holding the given events.
std::vector<uint8_t> midiFile(std::vector<MidiNote> events)
{
    std::vector<uint8_t> track;
    long last = 0;
    for (const MidiNote& e : events) {
        const long tick = std::lround(e.beat * 480.0);
        long delta = tick - last;
        last = tick;
        uint8_t vlq[4];
        int n = 0;
        vlq[n++] = uint8_t(delta & 0x7F);
        while (delta >>= 7)
            vlq[n++] = uint8_t(0x80 | (delta & 0x7F));
        while (n > 0)
            track.push_back(vlq[--n]);
        track.insert(track.end(), {uint8_t(e.status), uint8_t(e.data1), uint8_t(e.data2)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t size = uint32_t(track.size());
    file.insert(file.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace

TEST_F(PianoRoll, MidiImportPlacesNotesFromTheBarOfTheFirstOne)
{
    // Note-ons at 4.1 and 6.0 beats: the phrase starts at bar 2, its loop is one bar, the grid
    // of eighths places the first note at 0.125.
    const auto file =
        midiFile({{4.1, 0x90, 60, 127}, {4.6, 0x80, 60, 0}, {6.0, 0x90, 62, 64}, {6.5, 0x90, 62, 0}});
    ASSERT_TRUE(roll->setChunk(65, file.data(), int(file.size())));
    const Roll::Phrase& p = phrase();
    ASSERT_EQ(p.noteCount, 2);
    EXPECT_EQ(p.loopEnd, 4.0f);
    EXPECT_EQ(p.loopStart, 0.0f);
    struct
    {
        float start, length;
        int pitch;
        float velocity;
    } expected[] = {{0.125f, 0.5f, 12, 1.0f}, {2.0f, 0.5f, 14, 64 / 127.0f}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(p.notes[k].start, expected[k].start) << k;
        EXPECT_FLOAT_EQ(p.notes[k].length, expected[k].length) << k;
        EXPECT_EQ(p.notes[k].pitch, expected[k].pitch) << k;
        EXPECT_FLOAT_EQ(p.notes[k].velocity, expected[k].velocity) << k;
    }
    // The other phrases are untouched; 66 sets them all, 68 the same from a file.
    EXPECT_EQ(roll->phrase(1).noteCount, 0);
    ASSERT_TRUE(roll->setChunk(66, file.data(), int(file.size())));
    for (int i = 0; i < Roll::NumPhrases; ++i)
        EXPECT_EQ(roll->phrase(i).noteCount, 2) << i;
    const std::string path = ::testing::TempDir() + "/phrase_import.mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const auto one = midiFile({{0.0, 0x90, 50, 100}, {0.5, 0x80, 50, 0}});
    std::fwrite(one.data(), 1, one.size(), f);
    std::fclose(f);
    ASSERT_TRUE(roll->setChunk(68, path.c_str(), int(path.size()) + 1));
    for (int i = 0; i < Roll::NumPhrases; ++i)
        EXPECT_EQ(roll->phrase(i).noteCount, 1) << i;
    EXPECT_EQ(roll->phrase(7).notes[0].pitch, 2);
    const char missing[] = "/nonexistent/phrase.mid";
    EXPECT_FALSE(roll->setChunk(67, missing, sizeof missing));
    EXPECT_EQ(phrase().noteCount, 1);
}

TEST_F(PianoRoll, NoteAttributesComeBackWithTheNextImport)
{
    // As many records as note-ons: their grid and sound settings apply, from beat 0.
    Roll::NoteAttributes records[2] = {};
    for (auto& r : records) {
        r.decay = 0.3f;
        r.filter = 0.4f;
        r.pan = -0.5f;
        r.grid = 0.25f;
    }
    records[1].glide = 1.0f;
    ASSERT_TRUE(roll->setChunk(71, records, sizeof records));
    const auto file = midiFile({{4.1, 0x90, 60, 127}, {6.0, 0x90, 62, 127}});
    ASSERT_TRUE(roll->setChunk(65, file.data(), int(file.size())));
    const Roll::Phrase& p = phrase();
    ASSERT_EQ(p.noteCount, 2);
    EXPECT_EQ(p.loopEnd, 8.0f);
    EXPECT_FLOAT_EQ(p.notes[0].start, 4.0f);
    EXPECT_FLOAT_EQ(p.notes[0].decay, 0.3f);
    EXPECT_FLOAT_EQ(p.notes[0].pan, -0.5f);
    EXPECT_EQ(p.notes[0].flags & 2, 0);
    EXPECT_EQ(p.notes[1].flags & 2, 2);
    // Read back: one record per sounding note inside the loop.
    int size = 0;
    const auto* out = static_cast<const Roll::NoteAttributes*>(roll->getChunk(71, size));
    ASSERT_EQ(size, 2 * 44);
    EXPECT_FLOAT_EQ(out[0].filter, 0.4f);
    EXPECT_EQ(out[1].glide, 1.0f);
    EXPECT_EQ(out[0].grid, roll->grid());
    // The records were used up: the same file now starts at its first bar again.
    ASSERT_TRUE(roll->setChunk(65, file.data(), int(file.size())));
    EXPECT_FLOAT_EQ(phrase().notes[0].start, 0.125f);
}

TEST_F(PianoRoll, GarbageMidiChangesNothing)
{
    edit(Roll::AddNote, 4, 5);
    const Roll::Phrase before = phrase();
    std::vector<uint8_t> garbage(64, 0x5A);
    auto truncated = midiFile({{0.0, 0x90, 60, 100}});
    truncated.resize(20);
    for (const auto* image : {&garbage, &truncated})
        EXPECT_FALSE(roll->setChunk(65, image->data(), int(image->size())));
    EXPECT_FALSE(roll->setChunk(65, nullptr, 0));
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);
    // A file that parses but holds no notes gives an empty one-bar phrase.
    const auto empty = midiFile({{1.0, 0xB0, 7, 100}});
    ASSERT_TRUE(roll->setChunk(65, empty.data(), int(empty.size())));
    EXPECT_EQ(phrase().noteCount, 0);
    EXPECT_EQ(phrase().loopEnd, 4.0f);
}

TEST_F(PianoRoll, ExportedPhraseImportsBackTheSame)
{
    Roll::Phrase p = {};
    p.loopEnd = 4.0f;
    p.noteCount = 4;
    p.notes[0] = {0.0f, 0.5f, 12, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    p.notes[1] = {1.0f, 0.25f, 15, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1}; // muted: not written
    p.notes[2] = {2.5f, 1.0f, 19, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    p.notes[3] = {3.5f, 0.5f, 0, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    ASSERT_TRUE(roll->setChunk(27, &p, 12 + 36 * p.noteCount));
    int size = 0;
    const auto* file = static_cast<const uint8_t*>(roll->getChunk(85, size));
    ASSERT_TRUE(file);
    const std::vector<uint8_t> image(file, file + size);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "MThd");

    roll->setParameterValue(14, 1.0f / 11.0f); // edit phrase 2
    ASSERT_TRUE(roll->setChunk(65, image.data(), int(image.size())));
    const Roll::Phrase& back = roll->phrase(1);
    ASSERT_EQ(back.noteCount, 3);
    EXPECT_EQ(back.loopEnd, 4.0f);
    const int order[3] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
        const Roll::Note& n = p.notes[order[k]];
        EXPECT_FLOAT_EQ(back.notes[k].start, n.start) << k;
        EXPECT_FLOAT_EQ(back.notes[k].length, n.length) << k;
        EXPECT_EQ(back.notes[k].pitch, n.pitch) << k;
        EXPECT_FLOAT_EQ(back.notes[k].velocity, 1.0f) << k;
    }
}

namespace {

std::vector<int> pitchesOf(const Roll::Phrase& p)
{
    std::vector<int> out;
    for (int k = 0; k < p.noteCount; ++k)
        out.push_back(p.notes[k].pitch);
    return out;
}

} // namespace

TEST_F(PianoRoll, TriadAndTempoTransforms)
{
    // Lowest pitch 0, major: each pitch to the nearest of root, third and fifth (the root first
    // on a tie, the root above for 10).
    Roll::Phrase p = {};
    p.loopEnd = 8.0f;
    const int pitches[] = {0, 1, 2, 3, 6, 10};
    for (int k = 0; k < 6; ++k)
        p.notes[p.noteCount++] = {float(k), 0.5f, pitches[k], 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    ASSERT_TRUE(roll->setChunk(27, &p, 12 + 36 * p.noteCount));
    edit(Roll::Transform, Roll::SnapToTriad, 0);
    EXPECT_EQ(pitchesOf(phrase()), (std::vector<int>{0, 0, 0, 4, 7, 12}));
    // Minor ("cm"): the third is 3 semitones up.
    roll->setParameterValue(8, UnitTables::MonoPianoRoll.rows[8].type->fromIndex(2));
    ASSERT_TRUE(roll->setChunk(27, &p, 12 + 36 * p.noteCount));
    edit(Roll::Transform, Roll::SnapToTriad, 0);
    EXPECT_EQ(pitchesOf(phrase()), (std::vector<int>{0, 0, 3, 3, 7, 12}));

    // Double time: the loop plays twice in its length; half time: its first half fills it.
    Roll::Phrase q = {};
    q.loopEnd = 4.0f;
    q.notes[q.noteCount++] = {0.0f, 1.0f, 5, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    q.notes[q.noteCount++] = {2.0f, 1.0f, 7, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    struct
    {
        int transform;
        std::vector<float> starts, lengths;
        std::vector<int> pitches;
    } cases[] = {
        {Roll::DoubleTime, {0.0f, 1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {5, 7, 5, 7}},
        {Roll::HalfTime, {0.0f}, {2.0f}, {5}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(roll->setChunk(27, &q, 12 + 36 * q.noteCount));
        edit(Roll::Transform, c.transform, 0);
        const Roll::Phrase& r = phrase();
        std::vector<float> starts, lengths;
        for (int k = 0; k < r.noteCount; ++k) {
            starts.push_back(r.notes[k].start);
            lengths.push_back(r.notes[k].length);
        }
        EXPECT_EQ(starts, c.starts) << c.transform;
        EXPECT_EQ(lengths, c.lengths) << c.transform;
        EXPECT_EQ(pitchesOf(r), c.pitches) << c.transform;
        EXPECT_EQ(r.loopEnd, 4.0f);
    }
}

TEST_F(PianoRoll, ViewBlockShowsTheEditPhraseOnItsPage)
{
    edit(Roll::AddNote, 4, 10); // at 1.0 beat
    roll->setParameterValue(17, UnitTables::MonoPianoRoll.rows[17].type->fromIndex(Roll::PanPage));
    edit(Roll::SetPageValue, 0, 75); // pan 0.5
    int size = 0;
    const auto* view = static_cast<const Roll::ViewBlock*>(roll->getChunk(79, size));
    ASSERT_EQ(size, 98332);
    EXPECT_EQ(view->count, 1);
    EXPECT_EQ(view->loopEnd, 8.0f);
    EXPECT_EQ(view->position[0], 1.0f);
    EXPECT_EQ(view->pitch[0], 10);
    EXPECT_FLOAT_EQ(view->value[0], 75.0f);
    EXPECT_EQ(view->lastEdited, 0);
    // Fitted to E major (root 4), the pitch class 10 is a semitone off the scale.
    roll->setParameterValue(8, UnitTables::MonoPianoRoll.rows[8].type->fromIndex(9));
    view = static_cast<const Roll::ViewBlock*>(roll->getChunk(79, size));
    EXPECT_EQ(view->fittedPitch[0], roll->fitPitch(10));
    EXPECT_NE(view->fittedPitch[0], 10);
}

TEST_F(PianoRoll, ScaleKeyRangeAndGrooveMessages)
{
    // 'scal' {minor, root}: D minor is entry 1 + 2 x 2 + 1.
    const int32_t dMinor[2] = {1, 2};
    ASSERT_TRUE(roll->setChunk(x7Tag("scal"), dMinor, 8));
    EXPECT_EQ(UnitTables::MonoPianoRoll.rows[8].type->toIndex(roll->getParameterValue(8)), 6);
    const int32_t bad[2] = {0, 12};
    EXPECT_FALSE(roll->setChunk(x7Tag("scal"), bad, 8));
    EXPECT_FALSE(roll->setChunk(x7Tag("scal"), dMinor, 4));

    int size = 0;
    EXPECT_EQ(*static_cast<const int32_t*>(roll->getChunk(x7Tag("keyr"), size)), 127);
    const int32_t range = 60;
    ASSERT_TRUE(roll->setChunk(x7Tag("keyr"), &range, 4));
    EXPECT_EQ(*static_cast<const int32_t*>(roll->getChunk(x7Tag("keyr"), size)), 60);
    ASSERT_TRUE(roll->setChunk(x7Tag("keyr"), nullptr, 0));
    EXPECT_EQ(*static_cast<const int32_t*>(roll->getChunk(x7Tag("keyr"), size)), 127);

    // 1/16 swing at full depth: the off-beat sixteenths of the groove table come late.
    roll->setParameterValue(5, UnitTables::MonoPianoRoll.rows[5].type->fromIndex(2));
    const auto* groove = static_cast<const float*>(roll->getChunk(x7Tag("grve"), size));
    ASSERT_EQ(size, 64);
    EXPECT_FLOAT_EQ(groove[0], 0.0f);
    EXPECT_NEAR(groove[1], 0.333333f * 0.25f, 1e-5f);
    roll->setParameterValue(4, 0.5f);
    ASSERT_TRUE(roll->setChunk(x7Tag("nwgr"), nullptr, 0));
    groove = static_cast<const float*>(roll->getChunk(x7Tag("grve"), size));
    EXPECT_NEAR(groove[1], 0.5f * 0.333333f * 0.25f, 1e-5f);
}

TEST_F(RollPlaying, FillsReturnToTheMainPhrase)
{
    // Phrase 1 the main one (pitch 12), phrase 2 an automatic fill by default (pitch 14),
    // phrase 3 a fill while its key is held (pitch 16); one-bar loops with a note on beat 0.
    struct Case
    {
        const char* what;
        int fillKey;
        double releaseAt; // beats; 0: held to the end
        std::vector<int> notes;
    } cases[] = {
        {"auto fill plays its bar once", 37, 0.0, {60, 62, 60, 60}},
        {"while held plays until released", 38, 9.0, {60, 64, 64, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream.info.setBeatPosition(stream.info.startBeat());
        SetUp();
        load(0, {note(0.0f, 0.25f, 12)}, 4.0f);
        load(1, {note(0.0f, 0.25f, 14)}, 4.0f);
        load(2, {note(0.0f, 0.25f, 16)}, 4.0f);
        roll->setParameterValue(53, UnitTables::MonoPianoRoll.rows[53].type->fromIndex(Roll::WhileHeld));
        key(0x90, 36, 100);
        render(int(kBeat));
        key(0x90, c.fillKey, 100); // on beat 1: the fill starts at the next bar
        if (c.releaseAt > 0.0) {
            render(int((c.releaseAt - 1.0) * kBeat));
            key(0x80, c.fillKey, 0);
            render(int((13.0 - c.releaseAt) * kBeat));
        } else {
            render(int(12.0 * kBeat));
            key(0x80, c.fillKey, 0);
        }
        std::vector<int> got;
        for (const Event& e : events(PartEvent::kEventNoteStart))
            got.push_back(e.note);
        EXPECT_EQ(got, c.notes);
        const auto starts = events(PartEvent::kEventNoteStart);
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i].frame - starts[0].frame, 4.0 * kBeat * double(i), 2.0) << i;
        EXPECT_EQ(roll->mainPhrase(), 0);
    }
}

TEST_F(RollPlaying, ReplaceRecordingKeepsOnlyWhatWasPlayedInThePass)
{
    struct Case
    {
        const char* what;
        uint8_t mode;
        std::vector<float> starts;
    } cases[] = {
        {"overdub", 1, {0.0f, 1.0f, 2.0f}},
        {"replace", 2, {1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream.info.setBeatPosition(stream.info.startBeat());
        SetUp();
        roll->setParameterValue(1, 1.0f); // latch
        load(0, {note(0.0f, 0.25f, 12), note(2.0f, 0.25f, 14)}, 4.0f);
        ASSERT_TRUE(roll->setChunk(x7Tag("reco"), &c.mode, 1));
        EXPECT_EQ(roll->replaceRecording(), c.mode == 2);
        key(0x90, 36, 100);
        render(int(kBeat));
        key(0x90, 72, 100); // recorded at beat 1
        render(int(0.25 * kBeat));
        key(0x80, 72, 0);
        render(int(2.5 * kBeat));
        const uint8_t off = 0;
        ASSERT_TRUE(roll->setChunk(x7Tag("reco"), &off, 1));
        const Roll::Phrase& p = roll->phrase(0);
        std::vector<float> starts;
        for (int k = 0; k < p.noteCount; ++k)
            starts.push_back(p.notes[k].start);
        EXPECT_EQ(starts, c.starts);
    }
}

namespace {

Roll::Phrase phraseOf(std::vector<std::pair<float, float>> notes, float loopEnd = 8.0f)
{
    Roll::Phrase p = {};
    p.loopEnd = loopEnd;
    for (const auto& n : notes)
        p.notes[p.noteCount++] = {n.first, n.second, 0, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    return p;
}

std::vector<std::pair<float, float>> spansOf(const Roll::Phrase& p)
{
    std::vector<std::pair<float, float>> out;
    for (int k = 0; k < p.noteCount; ++k)
        out.push_back({p.notes[k].start, p.notes[k].length});
    return out;
}

// Sorted, inside the loop and free of overlaps: what every phrase operation must leave.
void expectPlayable(const Roll::Phrase& p)
{
    ASSERT_GE(p.noteCount, 0);
    ASSERT_LE(p.noteCount, Roll::MaxNotes);
    for (int k = 0; k < p.noteCount; ++k) {
        const Roll::Note& n = p.notes[k];
        EXPECT_LT(n.start, p.loopEnd) << k;
        EXPECT_GT(n.length, 0.0f) << k;
        EXPECT_GE(n.pitch, 0) << k;
        EXPECT_LE(n.pitch, 127) << k;
        if (k > 0)
            EXPECT_LE(p.notes[k - 1].start + p.notes[k - 1].length, n.start + 0.001f) << k;
    }
}

} // namespace

TEST_F(PianoRoll, NewNoteCutsOrRemovesWhatItOverlaps)
{
    // A new note at 1.0 of length 0.25 (grid 0.25) against one older note.
    struct
    {
        float start, length;
        std::vector<std::pair<float, float>> expected;
    } cases[] = {
        {0.5f, 1.0f, {{0.5f, 0.5f}, {1.0f, 0.25f}}},  // ends inside it: cut to where it starts
        {0.5f, 3.0f, {{0.5f, 0.5f}, {1.0f, 0.25f}}},  // holds it: cut as well
        {0.9f, 0.5f, {{1.0f, 0.25f}}},                // less than a grid unit would remain
        {1.1f, 0.5f, {{1.0f, 0.25f}}},                // starts inside it
        {1.0f, 2.0f, {{1.0f, 0.25f}}},                // same start
        {0.0f, 1.0f, {{0.0f, 1.0f}, {1.0f, 0.25f}}},  // ends where it starts
        {1.25f, 0.5f, {{1.25f, 0.5f}, {1.0f, 0.25f}}} // starts where it ends
    };
    ASSERT_EQ(roll->grid(), 0.25f);
    for (const auto& c : cases) {
        Roll::Phrase p = phraseOf({{c.start, c.length}, {1.0f, 0.25f}});
        const int at = roll->resolveOverlaps(p, 1);
        EXPECT_EQ(spansOf(p), c.expected) << c.start << " " << c.length;
        ASSERT_GE(at, 0);
        EXPECT_EQ(p.notes[at].start, 1.0f) << c.start;
    }
}

TEST_F(PianoRoll, RepeatHeadCopiesTheNotesBeforeThePoint)
{
    struct
    {
        std::vector<std::pair<float, float>> notes;
        float x;
        std::vector<std::pair<float, float>> expected;
    } cases[] = {
        {{{0, 0.5f}, {1, 0.5f}, {5, 0.5f}}, 4, {{0, 0.5f}, {1, 0.5f}, {4, 0.5f}, {5, 0.5f}}},
        {{{0, 1.5f}}, 1, {{0, 1.0f}, {1, 1.5f}}}, // the copy cuts the note it overlaps
        {{{2, 0.5f}}, 2, {}},                     // nothing before the point: empty
        {{}, 4, {}},
    };
    for (const auto& c : cases) {
        Roll::Phrase p = phraseOf(c.notes);
        roll->repeatHead(p, c.x);
        EXPECT_EQ(spansOf(p), c.expected) << c.x;
    }
    // A full phrase takes no more copies.
    std::vector<std::pair<float, float>> many;
    for (int k = 0; k < 40; ++k)
        many.push_back({k * 0.25f, 0.25f});
    Roll::Phrase p = phraseOf(many, 16.0f);
    roll->repeatHead(p, 10.0f);
    EXPECT_EQ(p.noteCount, Roll::MaxNotes);
    expectPlayable(p);
}

TEST_F(PianoRoll, PhraseGeneratorStaysPlayable)
{
    // A phrase of eighths around pitch 12: whatever the depth, the generated notes stay in the
    // loop, sorted, without overlaps and near the phrase's own register.
    Roll::Phrase source = {};
    source.loopEnd = 8.0f;
    const int pitches[] = {12, 16, 19, 24, 12, 16, 19, 24};
    for (int k = 0; k < 8; ++k)
        source.notes[source.noteCount++] = {k * 0.5f, 0.5f, pitches[k], 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    for (float depth : {0.1f, 0.5f, 1.0f}) {
        roll->setParameterValue(20, depth == 0.1f ? 0.2f : depth == 0.5f ? 0.5f : 0.9f);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            x7RandomSeed(seed);
            Roll::Phrase p = source;
            roll->randomizePhrase(p);
            SCOPED_TRACE(testing::Message() << "depth " << depth << " seed " << seed);
            expectPlayable(p);
            EXPECT_EQ(p.loopEnd, 8.0f);
            EXPECT_GT(p.noteCount, 0);
            for (int k = 0; k < p.noteCount; ++k) {
                EXPECT_GE(p.notes[k].pitch, 0) << k;
                EXPECT_LE(p.notes[k].pitch, 24 + 24) << k;
            }
        }
    }
    // An empty phrase stays empty: the generator mixes into the notes there are.
    Roll::Phrase empty = phraseOf({});
    roll->randomizePhrase(empty);
    EXPECT_EQ(empty.noteCount, 0);
}

TEST_F(PianoRoll, RandomisePressWithReorderingRewritesThePhraseAndStepsBack)
{
    for (int k = 0; k < 8; ++k)
        edit(Roll::AddNote, 2 * k, 12 + (k % 2) * 7);
    const Roll::Phrase start = phrase();
    roll->setParameterValue(20, 1.0f); // full depth: the new notes win
    x7RandomSeed(3);
    edit(Roll::Randomise, 0, 0);
    const Roll::Phrase first = phrase();
    expectPlayable(first);
    EXPECT_NE(std::memcmp(&first, &start, sizeof start), 0);
    edit(Roll::Randomise, 0, 0);
    edit(Roll::RandomBack, 0, 0);
    EXPECT_EQ(std::memcmp(&phrase(), &first, sizeof first), 0);
}
