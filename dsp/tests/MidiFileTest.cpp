// Standard MIDI file images built here byte by byte: header fields, running status, meta and
// system-exclusive events, merging, and damaged images that must end the parse cleanly.

#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low n bytes of v, highest first, as the file format wants: v = 480 with n = 2 gives
// 0x01, 0xE0. Bits above those n bytes are dropped.
void be(Bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The 6 is the length of what follows it: format, track count and division, two bytes each. The
// whole header is therefore 14 bytes.
Bytes header(int format, int tracks, uint8_t div0, uint8_t div1)
{
    Bytes b = {'M', 'T', 'h', 'd'};
    be(b, 6, 4);
    be(b, uint32_t(format), 2);
    be(b, uint32_t(tracks), 2);
    b.push_back(div0);
    b.push_back(div1);
    return b;
}

// A negative statedLength writes the true size of the events. Any other value goes in as it is, so
// a case can state 1000 bytes over a chunk of 8.
Bytes trackChunk(const Bytes& events, int64_t statedLength = -1)
{
    Bytes b = {'M', 'T', 'r', 'k'};
    be(b, uint32_t(statedLength < 0 ? int64_t(events.size()) : statedLength), 4);
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

// The track count goes into the header without a check against the chunks, so the two can be made
// to disagree. The default division bytes 0x01, 0xE0 are 480 ticks a quarter.
Bytes file(int tracks, const std::vector<Bytes>& chunks, uint8_t div0 = 0x01, uint8_t div1 = 0xE0)
{
    Bytes b = header(tracks > 1 ? 1 : 0, tracks, div0, div1);
    for (const Bytes& c : chunks)
        b.insert(b.end(), c.begin(), c.end());
    return b;
}

const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Leaves out meta and system-exclusive events, so tests can index notes and controllers directly.
// The pointers lead into the tracks of f, so f has to outlive the result.
std::vector<const X7MidiFileEvent*> channelEvents(const X7MidiFile& f, int track)
{
    std::vector<const X7MidiFileEvent*> out;
    for (const X7MidiFileEvent& e : f.track(track))
        if (e.extra != X7MidiFile::MetaFlag && e.status != 0xF0)
            out.push_back(&e);
    return out;
}

} // namespace

TEST(MidiFile, HeaderDivisionsAndTrackLimit)
{
    // The delta 0x83 0x60 holds seven bits a byte: 3 * 128 + 96 = 480 ticks. At 480 ticks a
    // quarter the note-off falls at time 1.0.
    const Bytes note = cat({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00}, endOfTrack);
    // SMPTE: 40 ticks a frame read as 600 a quarter; 480 ticks put the note-off at one quarter.
    X7MidiFile smpte(file(1, {trackChunk(note)}, 0xE7, 0x28).data(), int(file(1, {trackChunk(note)}).size()));
    EXPECT_EQ(smpte.division(), 600);
    X7MidiFile plain(file(1, {trackChunk(note)}).data(), int(file(1, {trackChunk(note)}).size()));
    EXPECT_EQ(plain.division(), 480);
    ASSERT_EQ(plain.trackCount(), 1);
    ASSERT_EQ(channelEvents(plain, 0).size(), 2u);
    EXPECT_DOUBLE_EQ(channelEvents(plain, 0)[1]->time, 1.0);

    // Tracks beyond the 32nd are left out while the file itself is still accepted, unlike the
    // damaged images further down, which lose all their tracks.
    std::vector<Bytes> forty(40, trackChunk(note));
    const Bytes many = file(40, forty);
    X7MidiFile f(many.data(), int(many.size()));
    EXPECT_EQ(f.trackCount(), 32);
    EXPECT_EQ(f.format(), 1);

    const Bytes none = file(0, {});
    EXPECT_EQ(X7MidiFile(none.data(), int(none.size())).trackCount(), 0);
}

TEST(MidiFile, RunningStatusGivesRepeatedChannelMessages)
{
    // After 0x90 the second note has only a delta and two data bytes. After 0xC0 a message has one
    // data byte, so the 0x00 behind 0x05 is already the next delta; taking two would put the parse
    // out of step.
    const Bytes events =
        cat({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x00, 0xC0, 0x05, 0x00, 0x07}, endOfTrack);
    const Bytes image = file(1, {trackChunk(events)});
    X7MidiFile f(image.data(), int(image.size()));
    ASSERT_EQ(f.trackCount(), 1);
    const auto ev = channelEvents(f, 0);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0]->status, 0x90);
    EXPECT_EQ(ev[1]->status, 0x90);
    EXPECT_EQ(ev[1]->data1, 0x3E);
    EXPECT_EQ(ev[1]->data2, 0x64);
    EXPECT_EQ(ev[3]->status, 0xC0); // one data byte each
    EXPECT_EQ(ev[3]->data1, 0x07);
}

TEST(MidiFile, MetaAndSystemExclusiveEventsPointAtTheirBytes)
{
    // The tempo bytes 0x07A120 are 500000 microseconds, and 60000000 / 500000 = 120. The time
    // signature stores its denominator as a power of two, 2^3 = 8, so 6/8 is 6 * 4 / 8 = 3
    // quarters.
    Bytes events = {0x00, 0xFF, 0x03, 0x04, 'L',  'e',  'a',  'd',  // track name
                    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500000 us: 120 bpm
                    0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08, // 6/8
                    0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7,             // system exclusive
                    0x00, 0xFF, 0x01, 0x02, 'h',  'i'};             // text at the very end
    const Bytes image = file(1, {trackChunk(events)});
    const Bytes before = image;
    X7MidiFile f(image.data(), int(image.size()));
    EXPECT_EQ(image, before); // the caller's bytes are never written
    ASSERT_EQ(f.trackCount(), 1);
    ASSERT_NE(f.name(), nullptr);
    EXPECT_STREQ(f.name(), "Lead");
    EXPECT_FLOAT_EQ(f.tempo(), 120.0f);
    EXPECT_FLOAT_EQ(f.timeSignature(), 3.0f);
    const X7MidiFileEvent* sysex = nullptr;
    const X7MidiFileEvent* text = nullptr;
    for (const X7MidiFileEvent& e : f.track(0)) {
        // A meta event keeps its type byte in status, so extra has to be tested as well to tell
        // the two kinds apart.
        if (e.status == 0xF0 && e.extra == 0)
            sysex = &e;
        if (e.status == 0x01 && e.extra == X7MidiFile::MetaFlag)
            text = &e;
        if (e.status == 0x51)
            EXPECT_FLOAT_EQ(e.value, 120.0f);
    }
    ASSERT_NE(sysex, nullptr);
    // The file states three bytes after 0xF0; the event counts the 0xF0 too, which makes four.
    ASSERT_EQ(sysex->length, 4);
    EXPECT_EQ(sysex->data[0], 0xF0);
    EXPECT_EQ(sysex->data[3], 0xF7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->length, 2);
    // The text ends on the last byte of the image, so no zero follows it there. As the image is
    // not written to either, the terminator has to stand in storage other than the caller's.
    EXPECT_STREQ(reinterpret_cast<const char*>(text->data), "hi");
    EXPECT_EQ(f.track(0).back().status, 0x2F); // closed although the chunk had no end event
}

TEST(MidiFile, MergePutsTrackZeroFirstOnTiesWithOneEnd)
{
    // Deltas of 0x60 are 96 ticks, so both tracks have events at 0 and 96, and the second goes on
    // to 192. The ties must come out as 0x90 before 0x91 and 0x80 before 0x81.
    const Bytes a = cat({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00}, endOfTrack);
    const Bytes b = cat({0x00, 0x91, 0x40, 0x64, 0x60, 0x81, 0x40, 0x00, 0x60, 0xB1, 0x07, 0x10}, endOfTrack);
    const Bytes image = file(2, {trackChunk(a), trackChunk(b)});
    X7MidiFile f(image.data(), int(image.size()));
    ASSERT_EQ(f.trackCount(), 2);
    f.mergeTracks();
    ASSERT_EQ(f.trackCount(), 1);
    std::vector<int> statuses;
    int ends = 0;
    for (const X7MidiFileEvent& e : f.track(0)) {
        if (e.extra == X7MidiFile::MetaFlag)
            ends += e.status == 0x2F;
        else
            statuses.push_back(e.status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{0x90, 0x91, 0x80, 0x81, 0xB1}));
    // The first track ends at tick 96, before the last controller. Its end event must not survive
    // the merge; the one left stands at 192 / 480 = 0.4.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(f.track(0).back().status, 0x2F);
    EXPECT_DOUBLE_EQ(f.track(0).back().time, 0.4);
}

TEST(MidiFile, DamagedImagesGiveNoTracksAndReadNothingOutside)
{
    const Bytes good = cat({0x00, 0x90, 0x3C, 0x64}, endOfTrack);
    struct Case
    {
        const char* what;
        Bytes image;
    };
    Bytes shortImage = file(1, {trackChunk(good)});
    // 14 header bytes and 7 of the 8 that open a track chunk, so the cut falls inside the chunk's
    // length field.
    shortImage.resize(21);
    Bytes badMagic = file(1, {trackChunk(good)});
    badMagic[0] = 'X';
    Bytes cutTrack = file(1, {trackChunk(good)});
    cutTrack.resize(cutTrack.size() - 3);
    // One bad track discards the whole file: in the meta case the second track is sound, yet the
    // count must still be 0. The long delta has five bytes where the format allows four, and the
    // lone 0x3C has no earlier status to run on.
    std::vector<Case> cases = {
        {"short", shortImage},
        {"magic", badMagic},
        {"division 0", file(1, {trackChunk(good)}, 0, 0)},
        {"track past the image", cutTrack},
        {"chunk length past the image", file(1, {trackChunk(good, 1000)})},
        {"not MTrk", cat(header(0, 1, 1, 0xE0), cat({'M', 'T', 'r', 'x', 0, 0, 0, 4}, good))},
        // A meta length running past its chunk while the image goes on behind it.
        {"meta past its chunk", file(2, {trackChunk({0x00, 0xFF, 0x01, 0x40, 'a'}), trackChunk(good)})},
        {"sysex past its chunk", file(1, {trackChunk({0x00, 0xF0, 0x7F, 0x01})})},
        {"data byte without status", file(1, {trackChunk({0x00, 0x3C, 0x64})})},
        {"message cut by its chunk", file(1, {trackChunk({0x00, 0x90, 0x3C})})},
        {"long delta", file(1, {trackChunk({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64})})},
    };
    // 0xF0 and 0xFF are left out of the range because they open system-exclusive and meta events,
    // which are valid in a file.
    for (int s = 0xF1; s <= 0xFE; ++s)
        cases.push_back({"system status", file(1, {trackChunk({0x00, uint8_t(s), 0x00, 0x00})})});
    for (const Case& c : cases) {
        // Exactly sized copies: reading past them shows under the address sanitiser.
        const std::vector<uint8_t> exact(c.image);
        X7MidiFile f(exact.data(), int(exact.size()));
        EXPECT_EQ(f.trackCount(), 0) << c.what;
        EXPECT_EQ(f.name(), nullptr) << c.what;
    }
    // A null image gives no tracks even when the stated size is positive.
    EXPECT_EQ(X7MidiFile(nullptr, 100).trackCount(), 0);
}

TEST(MidiFile, WriterOutputReadsBack)
{
    MidiFileWriter writer(2048, 2016);
    writer.begin("slices");
    for (int i = 0; i < 4; ++i) {
        writer.channelMessage(0xB0, 119, i);
        writer.noteOn(48 + i, 100);
        writer.advance(0.25);
        writer.noteOff(48 + i);
    }
    int size = 0;
    const uint8_t* data = writer.finish(size);
    ASSERT_NE(data, nullptr);
    X7MidiFile f(data, size);
    ASSERT_EQ(f.trackCount(), 1);
    EXPECT_STREQ(f.name(), "slices");
    const auto ev = channelEvents(f, 0);
    // Each round writes a controller, a note-on and a note-off, so round i starts at index 3 * i.
    // The note-off comes after the advance and shares its time with the next round's controller,
    // so the indices also rely on written order being kept on ties.
    ASSERT_EQ(ev.size(), 12u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[size_t(3 * i)]->status, 0xB0);
        EXPECT_EQ(ev[size_t(3 * i)]->data2, i);
        EXPECT_EQ(ev[size_t(3 * i + 1)]->data1, 48 + i);
        EXPECT_NEAR(ev[size_t(3 * i + 1)]->time, 0.25 * i, 1e-9);
    }
}
