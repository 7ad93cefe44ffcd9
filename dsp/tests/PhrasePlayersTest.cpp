/*
 * Plays phrase, drum and REX loops through a small patch and checks which notes reach the
 * recorder, and at which frame. A test loads its material with setChunk, as a MIDI file image
 * built by smf or a slice image built by rexImage, then presses keys with key and advances time
 * with render. Afterwards it reads the result through notes or notesOf. The material must be
 * loaded before the key goes down, and the patch starts at beat 0, so a beat position times 22050
 * gives the expected frame. One test reads MIDI files directly, without a patch.
 */
#include "dsp/tests/SequencerFixture.h"

#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/sequencers/DrumPlayer.h"
#include "dsp/units/sequencers/PhrasePlayer.h"
#include "dsp/units/sequencers/RexPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

// A file event: time in quarter notes and a channel message.
struct Ev
{
    double time;
    int status, d1, d2;
};

// Events must be in time order, because the writer takes the distance from the previous event:
// times 0, 0.5 and 3.9 become steps of 0, 0.5 and 3.4. The bytes are copied into a vector, so the
// image outlives the local writer.
std::vector<uint8_t> smf(const std::vector<Ev>& events)
{
    MidiFileWriter writer;
    writer.begin("test");
    double at = 0.0;
    for (const Ev& e : events) {
        writer.advance(e.time - at);
        at = e.time;
        writer.channelMessage(e.status, e.d1, e.d2);
    }
    int size = 0;
    const uint8_t* data = writer.finish(size);
    return std::vector<uint8_t>(data, data + size);
}

// One unit above a recorder in 256-frame blocks at 120 BPM and 44.1 kHz: a beat is 22050
// frames.
class Sequenced : public SequencerPatch
{
protected:
    // Tempo and beat position are set before the patch is built, so that frame 0 falls on beat 0.
    void build(const char* type)
    {
        stream.info.setTempo(120.0);
        stream.info.setBeatPosition(0.0);
        SequencerPatch::build(type, "U");
    }
    // Note starts and note-offs reaching the instrument: {on, note, frame}.
    std::vector<std::array<int, 3>> notes() const
    {
        std::vector<std::array<int, 3>> out;
        // Frames are exact and not rounded to a block: a note-off half a beat in shows as 11025,
        // which is no multiple of 256. Note-offs count on any channel, and other events, such as
        // controllers, are left out.
        for (const Received& r : recorder->received) {
            if (r.bytes[0] == PartEvent::kEventSliceTrigger)
                out.push_back({1, r.bytes[1], r.renderedBefore});
            else if ((r.bytes[0] & 0xF0) == 0x80)
                out.push_back({0, r.bytes[1], r.renderedBefore});
        }
        return out;
    }
    // Keeps the order of arrival. For a note that does not overlap itself, entry 0 is a start,
    // entry 1 its end and entry 2 the start in the next loop, which is how the tests index the
    // result.
    std::vector<std::array<int, 3>> notesOf(int note) const
    {
        std::vector<std::array<int, 3>> out;
        for (const auto& n : notes())
            if (n[1] == note)
                out.push_back(n);
        return out;
    }
};

class PhrasePlayed : public Sequenced
{
protected:
    void SetUp() override
    {
        build("PhrasePlayer");
        player = unitNamed<PhrasePlayer>(*patch, "U");
        ASSERT_TRUE(player);
    }
    void phrase(int index, const std::vector<Ev>& events)
    {
        const auto file = smf(events);
        // Phrase n is stored as chunk 5 + n. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_TRUE(player->setChunk(uint32_t(5 + index), file.data(), int(file.size())));
    }
    PhrasePlayer* player = nullptr;
};

class DrumPlayed : public Sequenced
{
protected:
    void SetUp() override
    {
        build("DrumPlayer");
        player = unitNamed<DrumPlayer>(*patch, "U");
        ASSERT_TRUE(player);
    }
    void pad(int index, const std::vector<Ev>& events)
    {
        const auto file = smf(events);
        // Pads start at chunk 4, one lower than the phrases of the phrase player.
        ASSERT_TRUE(player->setChunk(uint32_t(4 + index), file.data(), int(file.size())));
    }
    DrumPlayer* player = nullptr;
};

// Note 36 is the phrase's untransposed pitch: it sounds as the held key itself, so key 40 gives
// note 40. The last event at 3.9 rounds up to a loop of 4 beats.
const std::vector<Ev> kOneNote = {{0.0, 0x90, 36, 100}, {0.5, 0x80, 36, 0}, {3.9, 0xB0, 1, 0}};

} // namespace

TEST(MidiFileReader, ReadsMergesAndRefusesDamagedImages)
{
    MidiFileWriter writer;
    writer.begin("one");
    writer.noteOn(60, 100);
    writer.advance(1.0);
    writer.noteOff(60);
    // A new track counts its time from 0 again, so the controller lies at 0.5, between the start
    // and the end of the note in the first track.
    writer.newTrack("two");
    writer.advance(0.5);
    writer.channelMessage(0xB0, 7, 90);
    int size = 0;
    const uint8_t* data = writer.finish(size);
    X7MidiFile file(data, size);
    ASSERT_EQ(file.trackCount(), 2);
    file.mergeTracks();
    ASSERT_EQ(file.trackCount(), 1);
    std::vector<std::pair<double, int>> channel;
    // Track names and end marks are meta events; they are skipped so that the order of the channel
    // messages can be compared alone.
    for (const X7MidiFileEvent& e : file.track(0))
        if (e.extra != X7MidiFile::MetaFlag)
            channel.push_back({e.time, e.status});
    const std::vector<std::pair<double, int>> expected = {{0.0, 0x90}, {0.5, 0xB0}, {1.0, 0x80}};
    EXPECT_EQ(channel, expected);
    // 0x2F is the end-of-track mark, which must stay last after the merge.
    EXPECT_EQ(file.track(0).back().status, 0x2F);

    // A track length past the image, a cut image and a wrong magic give no tracks.
    std::vector<uint8_t> bad(data, data + size);
    // The file header takes 14 bytes and the track's tag 4, so byte 18 is the high byte of the
    // first track length; 0x7F there claims about 2 GB. The cut to 21 bytes below ends inside that
    // same length field.
    bad[18] = 0x7F;
    EXPECT_EQ(X7MidiFile(bad.data(), int(bad.size())).trackCount(), 0);
    EXPECT_EQ(X7MidiFile(data, 21).trackCount(), 0);
    bad.assign(data, data + size);
    bad[0] = 'X';
    EXPECT_EQ(X7MidiFile(bad.data(), int(bad.size())).trackCount(), 0);
}

TEST_F(PhrasePlayed, EventListConvertsBendsAndRoundsTheLoopUpToABar)
{
    // Bend data comes low seven bits first: 0x7F 0x7F is 16383, the top, 0x00 0x40 is 8192, the
    // centre, and two zeros are the bottom. Both ends must reach exactly 1 and -1, though there
    // are 8191 steps above the centre and 8192 below.
    phrase(0,
           {{0.0, 0xE0, 0x7F, 0x7F}, {1.0, 0xE0, 0x00, 0x40}, {2.0, 0xE0, 0x00, 0x00}, {3.9, 0x90, 36, 1}});
    const PhraseList* list = player->phrase(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->events.size(), 4u);
    const float expected[3] = {1.0f, 0.0f, -1.0f};
    for (int i = 0; i < 3; ++i) {
        float bend;
        // The converted bend is a float held in bytes 4 to 7 of the event, copied out because a
        // byte array may not be read through a float pointer.
        std::memcpy(&bend, list->events[size_t(i)].bytes + 4, 4);
        EXPECT_EQ(list->events[size_t(i)].bytes[0], 0x30);
        EXPECT_FLOAT_EQ(bend, expected[i]) << i;
    }
    EXPECT_EQ(list->loopLength, 4.0f);
    // The stored chunk is the file as given.
    const auto file = smf(kOneNote);
    ASSERT_TRUE(player->setChunk(6, file.data(), int(file.size())));
    int size = 0;
    const void* back = player->getChunk(6, size);
    ASSERT_EQ(size, int(file.size()));
    EXPECT_EQ(0, std::memcmp(back, file.data(), file.size()));
    // A damaged file gives an empty list, and names longer than 125 characters are refused.
    const uint8_t junk[30] = {'M', 'T', 'h', 'd'};
    // The chunk is accepted even though it cannot be parsed, so success from setChunk does not
    // mean that the phrase has events.
    ASSERT_TRUE(player->setChunk(7, junk, sizeof junk));
    EXPECT_TRUE(player->phrase(2)->events.empty());
    const std::string longName(126, 'a');
    EXPECT_FALSE(player->setChunk(17, longName.data(), int(longName.size())));
    // The length of 6 leaves out the terminator, yet the name reads back as a C string, so the
    // player has to add one.
    EXPECT_TRUE(player->setChunk(17, "Groove", 6));
    EXPECT_STREQ(static_cast<const char*>(player->getChunk(17, size)), "Groove");
}

TEST_F(PhrasePlayed, EveryHeldKeyPlaysItsCopyAndAReleaseCutsOnlyItsNotes)
{
    phrase(0, kOneNote);
    key(0x90, 40, 100);
    key(0x90, 43, 100);
    // One bar and a little more, which is enough for the second loop's start at frame 88200 and
    // leaves its notes sounding when key 43 is released.
    render(4 * 22050 + 1024);
    // Both copies start together on every loop.
    auto n40 = notesOf(40), n43 = notesOf(43);
    ASSERT_GE(n40.size(), 3u);
    ASSERT_GE(n43.size(), 3u);
    EXPECT_EQ(n40[0], (std::array<int, 3>{1, 40, 0}));
    EXPECT_EQ(n43[0], (std::array<int, 3>{1, 43, 0}));
    EXPECT_EQ(n40[1], (std::array<int, 3>{0, 40, 11025}));
    EXPECT_EQ(n40[2], (std::array<int, 3>{1, 40, 4 * 22050}));
    EXPECT_EQ(n43[2], (std::array<int, 3>{1, 43, 4 * 22050}));

    const size_t before = notesOf(40).size();
    key(0x80, 43, 0);
    // Read before any further render: the note-off has to come from the key release itself.
    const auto cut = notesOf(43);
    EXPECT_EQ(cut.back()[0], 0); // its note ends at once
    render(4 * 22050);
    EXPECT_EQ(notesOf(43).size(), cut.size());
    EXPECT_GT(notesOf(40).size(), before);
    EXPECT_TRUE(player->playing());
    key(0x80, 40, 0);
    EXPECT_FALSE(player->playing());
}

TEST_F(PhrasePlayed, MonophonicMovesToTheNewestKeyFromTheNextEvent)
{
    phrase(0, {{0.0, 0x90, 36, 100}, {0.5, 0x80, 36, 0}, {1.0, 0x90, 36, 100}, {1.5, 0x80, 36, 0}});
    // Parameter 2 at 0 lets a single key play at a time.
    player->setParameterValue(2, 0.0f);
    key(0x90, 40, 100);
    render(5632); // past the first twentieth of a beat, so that the new key does not restart
    key(0x90, 43, 100);
    render(2 * 22050);
    // The render ends before the loop comes round at beat 4, so key 43 gets just the second note:
    // its start at beat 1 and its end at 1.5.
    ASSERT_EQ(notesOf(43).size(), 2u);
    EXPECT_EQ(notesOf(43)[0], (std::array<int, 3>{1, 43, 22050}));
    EXPECT_EQ(notesOf(40).size(), 2u); // its start and the note-off already queued
}

// Notes shifted out of 0..127, by the key or a phrase note, are never sent; the phrase's
// clock goes on.
TEST_F(PhrasePlayed, ShiftedNotesOutsideTheMidiRangeAreNotSent)
{
    phrase(0, {{0.0, 0x90, 120, 100}, {0.5, 0x80, 120, 0}, {1.0, 0x90, 36, 100}, {1.5, 0x80, 36, 0}});
    key(0x90, 60, 100); // 120 - 36 + 60 = 144
    render(2 * 22050);
    for (const auto& n : notes())
        EXPECT_LT(n[1], 128);
    // The range check above would also pass if nothing had been sent; this proves that the later
    // note, 36 - 36 + 60 = 60, did come through.
    ASSERT_FALSE(notesOf(60).empty());
    EXPECT_EQ(notesOf(60)[0], (std::array<int, 3>{1, 60, 22050}));
}

TEST_F(PhrasePlayed, PhraseIndexTwelveReadsNoPhrase)
{
    phrase(0, kOneNote);
    // The top of the parameter gives index 12. By the 5 + index rule that would be chunk 17, which
    // holds the name and no phrase, so the key must start nothing.
    player->setParameterValue(1, 1.0f);
    EXPECT_EQ(player->currentPhrase(), 12);
    key(0x90, 40, 100);
    render(22050);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(notesOf(40).empty());
}

TEST_F(PhrasePlayed, LatchKeepsTheLoopAfterRelease)
{
    phrase(0, kOneNote);
    player->setParameterValue(0, 1.0f);
    key(0x90, 40, 100);
    render(256);
    key(0x80, 40, 0);
    render(4 * 22050 + 256);
    EXPECT_TRUE(player->playing());
    EXPECT_GE(notesOf(40).size(), 3u);
    // No key is held any more, so switching latch off stops the phrase at once, without another
    // render.
    player->setParameterValue(0, 0.0f);
    EXPECT_FALSE(player->playing());
}

TEST_F(DrumPlayed, TriggerOctaveMapsTwelveKeysAndPassesTheRest)
{
    EXPECT_EQ(player->triggerBase(), 36);
    for (int k = 0; k < 12; ++k)
        pad(k, {{0.0, 0x90, 60 + k, 100}, {0.25, 0x80, 60 + k, 0}});
    // Keys 36 to 47 select pads 0 to 11: 38 - 36 is pad 2 and 47 - 36 is pad 11. Each pad plays
    // the notes written in its file, 62 and 71, and not the key's own pitch. Key 48 is the first
    // above the octave.
    key(0x90, 38, 100);
    key(0x90, 47, 100);
    key(0x90, 48, 100);
    render(256);
    EXPECT_TRUE(player->padPlaying(2));
    EXPECT_TRUE(player->padPlaying(11));
    EXPECT_EQ(notesOf(62).size(), 1u);
    EXPECT_EQ(notesOf(71).size(), 1u);
    EXPECT_EQ(notesOf(48).size(), 1u); // passed through, untouched
}

TEST_F(DrumPlayed, LoopLengthIsTheNextWholeBar)
{
    // The loop reaches past the last event: 3.5 gives 4 beats, but an event exactly on the bar
    // line at 4.0 needs a second bar and gives 8.
    pad(0, {{0.0, 0x90, 36, 100}, {3.5, 0x80, 36, 0}});
    pad(1, {{0.0, 0x90, 36, 100}, {4.0, 0x80, 36, 0}});
    EXPECT_EQ(player->pad(0)->loopLength, 4.0f);
    EXPECT_EQ(player->pad(1)->loopLength, 8.0f);
    // Controllers are not taken by the drum player.
    pad(2, {{0.0, 0xB0, 7, 100}, {0.0, 0x90, 36, 100}});
    EXPECT_EQ(player->pad(2)->events.size(), 1u);
}

TEST_F(DrumPlayed, ReleaseWithoutLatchCutsThePadsNotes)
{
    // Parameter 0 is the latch. At 0 the release at about beat 1 has to end the note, whose own
    // note-off is not due until beat 2.
    player->setParameterValue(0, 0.0f);
    pad(0, {{0.0, 0x90, 50, 100}, {2.0, 0x80, 50, 0}});
    key(0x90, 36, 100);
    render(22050);
    ASSERT_EQ(notesOf(50).size(), 1u);
    key(0x80, 36, 0);
    const auto n = notesOf(50);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1][0], 0);
    EXPECT_FALSE(player->padPlaying(0));
    // A further four beats bring neither the file's note-off nor a new loop start, so the count
    // stays at 2.
    render(4 * 22050);
    EXPECT_EQ(notesOf(50).size(), 2u);
}

TEST_F(DrumPlayed, PadsKeepTheirOwnPhase)
{
    pad(0, {{0.0, 0x90, 50, 100}, {0.25, 0x80, 50, 0}});
    // The quiet note 52 near beat 7 is there to stretch this pad to 8 beats.
    pad(1, {{0.0, 0x90, 51, 100}, {0.25, 0x80, 51, 0}, {7.0, 0x90, 52, 1}, {7.1, 0x80, 52, 0}});
    key(0x90, 36, 100);
    // Rendering runs in whole blocks: 11088 frames round up to 44 blocks, or 11264, which is where
    // pad 1 starts and from where its loop is counted.
    render(11025 + 63); // key 37 half a beat later, on a block edge
    key(0x90, 37, 100);
    render(9 * 22050);
    const auto a = notesOf(50), b = notesOf(51);
    ASSERT_GE(a.size(), 6u);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(a[2][2], 4 * 22050); // pad 0 loops each bar
    EXPECT_EQ(b[0][2], 11264);
    EXPECT_EQ(b[2][2], 11264 + 8 * 22050); // pad 1 each two bars
}

namespace {

// The slice carries its note as an event of three bytes: type, note and a velocity of 100.
// Position is in beats, and a flag of 1 mutes the slice.
RexPlayer::Slice rexSlice(float position, int note, int32_t flags = 0)
{
    RexPlayer::Slice s = {};
    s.kind[0] = PartEvent::kEventSliceTrigger;
    s.kind[1] = uint8_t(note);
    s.kind[2] = 100;
    s.position = position;
    s.flags = flags;
    return s;
}

// Lays out a 4-byte count, a 4-byte length in beats and then 40 bytes per slice, so Slice must
// stay 40 bytes in size. A count of 0 or more replaces the true one, for images whose header does
// not match their contents.
std::vector<uint8_t> rexImage(const std::vector<RexPlayer::Slice>& slices, float length, int32_t count = -1)
{
    std::vector<uint8_t> out(8 + slices.size() * 40, 0);
    const int32_t n = count >= 0 ? count : int32_t(slices.size());
    std::memcpy(out.data(), &n, 4);
    std::memcpy(out.data() + 4, &length, 4);
    std::memcpy(out.data() + 8, slices.data(), slices.size() * 40);
    return out;
}

class RexPlayed : public Sequenced
{
protected:
    void SetUp() override
    {
        build("RexPlayer");
        player = unitNamed<RexPlayer>(*patch, "U");
        ASSERT_TRUE(player);
    }
    void load(const std::vector<RexPlayer::Slice>& slices, float length = 0.0f)
    {
        const auto image = rexImage(slices, length);
        // Chunk 12 is the first variation and chunk 13 the second. A length of 0 leaves the loop
        // length to be worked out from the last slice.
        ASSERT_TRUE(player->setChunk(12, image.data(), int(image.size())));
    }
    RexPlayer* player = nullptr;
};

} // namespace

TEST_F(RexPlayed, LoopLengthFollowsTheBarsChosen)
{
    std::vector<RexPlayer::Slice> eight;
    for (int i = 0; i < 16; ++i)
        eight.push_back(rexSlice(i * 0.5f, 36 + i));
    load(eight, 8.0f);
    EXPECT_EQ(player->loopLength(), 8.0);
    player->setParameterValue(11, 0.25f); // "1 Bar"
    EXPECT_EQ(player->loopLength(), 4.0);
    // A loop of 2 beats is not stretched to the bar chosen above.
    load({rexSlice(0.0f, 36), rexSlice(1.5f, 37)}, 2.0f);
    EXPECT_EQ(player->loopLength(), 2.0);
    // A stored length that does not reach past the last slice gives way to whole beats.
    load({rexSlice(0.0f, 36), rexSlice(2.5f, 37)}, 1.0f);
    EXPECT_EQ(player->loopLength(), 3.0);
    // Counts beyond the record or the image are bounded.
    const auto bad = rexImage(eight, 8.0f, 500);
    ASSERT_TRUE(player->setChunk(13, bad.data(), int(bad.size())));
    EXPECT_EQ(player->variation(1).count, 16);
}

TEST_F(RexPlayed, PlaysItsSlicesSwungAndCutsEachBeforeTheNext)
{
    struct Case
    {
        float swing;
        int second; // frame of the slice at 0.25
        int third;  // frame of the slice at 0.5
    };
    // Full swing moves the second sixteenth back by a twelfth of a beat, and the third stays in
    // place. Frames are cut to whole numbers: 0.25 beats is 5512.5 and gives 5512, and the swung
    // position gives 7349.
    const Case cases[] = {{0.0f, 5512, 11025}, {1.0f, int((0.25 + 0.0833333) * 22050), 11025}};
    for (const Case& c : cases) {
        // Builds a new patch and player for each case, so the frames start again from 0 and the
        // first case's notes are not counted in the second.
        SetUp();
        player->setParameterValue(5, c.swing);
        player->setParameterValue(6, 1.0f / 3.0f); // "1/16"
        // The muted slice at 1.0 makes no sound but still sets the length: the next whole beat
        // after it is 2. Without it the loop would end at beat 1.
        load({rexSlice(0.0f, 36), rexSlice(0.25f, 37), rexSlice(0.5f, 38), rexSlice(1.0f, 39, 1)});
        key(0x90, 60, 100);
        render(22050 * 2 + 512);
        const auto n = notes();
        EXPECT_EQ(notesOf(37).at(0)[2], c.second);
        EXPECT_EQ(notesOf(38).at(0)[2], c.third);
        EXPECT_TRUE(notesOf(39).empty()); // muted
        // Before each start the previous slice's note ends.
        ASSERT_GE(notesOf(36).size(), 2u);
        EXPECT_EQ(notesOf(36)[1][0], 0);
        EXPECT_EQ(notesOf(36)[1][2], c.second);
        // The loop of 2 beats comes round.
        EXPECT_EQ(notesOf(36).back()[2], 2 * 22050);
    }
}

TEST_F(RexPlayed, KeysBelowTheSplitPlaySingleSlices)
{
    load({rexSlice(0.0f, 30), rexSlice(1.0f, 31)});
    EXPECT_EQ(player->splitNote(), 36); // default "Loop from C1"
    key(0x90, 31, 90);
    render(256);
    EXPECT_FALSE(player->running());
    ASSERT_EQ(notesOf(31).size(), 1u);
    // The velocity is the key's 90, not the 100 stored in the slice.
    EXPECT_EQ(recorder->received.back().bytes[2], 90);
}

// The REX editor's step commands, copy/paste of the current variation and revert to the loop as
// it was loaded.
TEST_F(RexPlayed, StepEditsCopyPasteAndRevert)
{
    load({rexSlice(0.0f, 30), rexSlice(1.0f, 31)});
    // A step edit is four 32-bit words, 16 bytes in all; the 12-byte edit further down is refused.
    // Command 0 sets the step's note to 24 plus the value, command 1 mutes it and command 2 plays
    // it once.
    const auto step = [this](int32_t index, int32_t command, int32_t value) {
        const int32_t words[4] = {index, command, value, 0};
        return player->setChunk(26, words, sizeof words);
    };
    ASSERT_TRUE(step(1, 0, 5));
    EXPECT_EQ(player->variation(0).slices[1].kind[1], 29) << "slice 5 is note 29";
    // 24 + 104 is 128, one above the highest MIDI note. The command still returns true, so the
    // caller cannot tell from the result that nothing changed.
    ASSERT_TRUE(step(1, 0, 104));
    EXPECT_EQ(player->variation(0).slices[1].kind[1], 29) << "no note above 127";
    ASSERT_TRUE(step(0, 1, 0));
    EXPECT_EQ(player->variation(0).slices[0].flags, 1);
    ASSERT_TRUE(step(9, 1, 0)) << "a step out of range is answered";
    const int32_t shortEdit[3] = {0, 1, 0};
    EXPECT_FALSE(player->setChunk(26, shortEdit, sizeof shortEdit));

    // Emptied first, so that whatever is received from here on comes from the audition.
    recorder->received.clear();
    ASSERT_TRUE(step(1, 2, 0));
    render(256);
    ASSERT_EQ(notesOf(29).size(), 1u) << "the step's slice is auditioned";
    EXPECT_EQ(recorder->received.back().bytes[2], 100);

    ASSERT_TRUE(player->setChunk(25, nullptr, 0));
    EXPECT_EQ(player->variation(0).count, 2) << "an empty clipboard pastes nothing";
    // Chunk 24 copies, 23 reverts and 25 pastes, each without data. The copy holds the edited
    // steps, so pasting after the revert brings note 29 back, which shows that a revert leaves the
    // clipboard alone.
    ASSERT_TRUE(player->setChunk(24, nullptr, 0));
    ASSERT_TRUE(player->setChunk(23, nullptr, 0));
    EXPECT_EQ(player->variation(0).slices[1].kind[1], 31);
    EXPECT_EQ(player->variation(0).slices[0].flags, 0);
    ASSERT_TRUE(player->setChunk(25, nullptr, 0));
    EXPECT_EQ(player->variation(0).slices[1].kind[1], 29);
    EXPECT_EQ(player->clipboard().count, 2);
}

// Takes of the REX randomiser keep the loop's steps, its notes and its half-beat grid, stay in
// time order, and revert returns the loop as loaded.
TEST_F(RexPlayed, RandomiserTakesStayOnTheLoopsGridAndRevertReturns)
{
    std::vector<RexPlayer::Slice> steps;
    // Six steps run from 0 to 2.5 and six from 4.0 to 6.5, with a gap between them, all on half
    // beats. The notes are 24 to 35, the limits checked for each take.
    for (int i = 0; i < 12; ++i)
        steps.push_back(rexSlice(0.5f * float(i) + (i >= 6 ? 1.0f : 0.0f), 24 + i));
    load(steps, 8.0f);
    // A fixed seed gives the same takes on every run.
    player->seedRandomiser(7);
    bool changed = false;
    for (int take = 0; take < 10; ++take) {
        SCOPED_TRACE(take);
        ASSERT_TRUE(player->setChunk(22, nullptr, 0));
        const RexPlayer::Variation& v = player->variation(0);
        ASSERT_EQ(v.count, 12);
        for (int i = 0; i < v.count; ++i) {
            EXPECT_GE(v.slices[i].kind[1], 24);
            EXPECT_LE(v.slices[i].kind[1], 35);
            // Multiples of 0.5 are exact in a float, so the remainder can be compared with 0
            // without a tolerance.
            EXPECT_EQ(std::fmod(v.slices[i].position, 0.5f), 0.0f);
            EXPECT_LT(v.slices[i].position, 8.0f);
            if (i > 0) {
                EXPECT_LE(v.slices[i - 1].position, v.slices[i].position);
            }
            // Collected over all ten takes, because a single take may happen to equal the loop.
            changed |= v.slices[i].kind[1] != steps[size_t(i)].kind[1] ||
                       v.slices[i].position != steps[size_t(i)].position;
        }
    }
    EXPECT_TRUE(changed);
    // The revert goes back past all ten takes to the loaded loop, and not just to the take before.
    ASSERT_TRUE(player->setChunk(23, nullptr, 0));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(player->variation(0).slices[i].kind[1], 24 + i);
}
