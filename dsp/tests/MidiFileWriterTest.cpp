/*
 * Checks the MIDI files that MidiFileWriter and exportSlices build, byte by byte or by searching
 * for known runs. The helpers at the top assemble the expected image from small byte vectors, so a
 * chunk length is computed from its events rather than typed in. A writer is driven in a fixed
 * order: begin, then advance and note calls, then finish, which hands back a pointer and sets the
 * size.
 */
#include "dsp/units/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes text(const char* t)
{
    return Bytes(t, t + std::char_traits<char>::length(t));
}

// Most significant byte first, the order MIDI files use for chunk lengths: 300 becomes 00 00 01
// 2C.
Bytes word(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// The length field counts the events only, not the eight bytes of tag and length before them.
Bytes trackOf(const Bytes& events)
{
    return concat({text("MTrk"), word(uint32_t(events.size())), events});
}

} // namespace

TEST(MidiFileWriter, SliceExportByteImage)
{
    MidiFileWriter writer;
    const ExportSlice slices[] = {{0.0, 0, 0, 1.0f}, {1.0, 1, 0, 1.0f}, {2.0, 2, 0, 1.0f}};
    const uint8_t tags[208] = {5, 6, 7};
    int size = 0;
    const uint8_t* file = exportSlices(writer, slices, 3, 0.0, 4.0, 120.0, tags, size);
    ASSERT_TRUE(file);
    // The first track carries only the name and the tempo: 07 A1 20 is 500000 microseconds per
    // quarter note, which is 120 BPM.
    const Bytes first = concat({{0x00, 0xFF, 0x03, 14},
                                text("SliceSequencer"),
                                {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                                {0x00, 0xFF, 0x2F, 0x00}});
    // One quarter note is 480 ticks (01 E0 in the header), so each one-beat gap is 3 x 128 + 96,
    // written 83 60. A tag on controller 119 precedes every note-on.
    const Bytes second = concat({{0x00, 0xFF, 0x03, 28},
                                 text("SliceSequencer exported MIDI"),
                                 {0x00, 0xB0, 119, 5, 0x00, 0x90, 48, 127},
                                 {0x83, 0x60, 0x80, 48, 0, 0x00, 0xB0, 119, 6, 0x00, 0x90, 49, 127},
                                 {0x83, 0x60, 0x80, 49, 0, 0x00, 0xB0, 119, 7, 0x00, 0x90, 50, 127},
                                 {0x87, 0x3B, 0x80, 50, 0}, // 1.99 quarter notes = 955 ticks
                                 {0x00, 0xFF, 0x2F, 0x00}});
    const Bytes expected =
        concat({text("MThd"), {0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0}, trackOf(first), trackOf(second)});
    EXPECT_EQ(Bytes(file, file + size), expected);
}

TEST(MidiFileWriter, MutedAndUnwritableSlices)
{
    MidiFileWriter writer;
    // A muted slice ends the previous note at its start but writes none of its own; slice 80
    // would be note 128, which no data byte can carry: skipped, while time goes on.
    const ExportSlice slices[] = {
        {0.0, 0, 0, 0.5f}, {1.0, 3, 1, 1.0f}, {2.0, 80, 0, 1.0f}, {3.0, 1, 0, 1.0f}};
    int size = 0;
    const uint8_t* file = exportSlices(writer, slices, 4, 0.0, 4.0, 120.0, nullptr, size);
    ASSERT_TRUE(file);
    const Bytes all(file, file + size);
    // Starts at 14 to step over the file header chunk, which is 8 + 6 bytes long.
    for (std::size_t i = 14; i < all.size(); ++i)
        if (all[i] == 0x90 || all[i] == 0x80)
            ASSERT_LT(all[i + 1], 0x80) << "at " << i;
    // Notes: on 48 (velocity 63), off 48 at 1.0, then on 49 at 3.0 (delta 960 = 87 40).
    const Bytes tail = {0x83, 0x60, 0x80, 48, 0, 0x87, 0x40, 0xB0, 119, 0, 0x00, 0x90, 49, 127};
    EXPECT_NE(std::search(all.begin(), all.end(), tail.begin(), tail.end()), all.end());
}

TEST(MidiFileWriter, LongDeltasAndAFullBuffer)
{
    MidiFileWriter writer;
    writer.begin("T");
    // Exactly 16384 ticks, or 128 squared: the smallest delta that needs three bytes. The later
    // advance of 128 cubed ticks is the smallest that needs four.
    writer.advance(16384.0 / 480.0);
    writer.noteOn(60, 100);
    writer.advance(2097152.0 / 480.0);
    writer.noteOff(60);
    int size = 0;
    const uint8_t* file = writer.finish(size);
    const Bytes all(file, file + size);
    const Bytes three = {0x81, 0x80, 0x00, 0x90, 60, 100};
    const Bytes four = {0x81, 0x80, 0x80, 0x00, 0x80, 60, 0};
    EXPECT_NE(std::search(all.begin(), all.end(), three.begin(), three.end()), all.end());
    EXPECT_NE(std::search(all.begin(), all.end(), four.begin(), four.end()), all.end());

    // A small writer drops what does not fit and still ends its track.
    MidiFileWriter small(96, 64);
    small.begin("Full");
    // A hundred note-ons at four bytes each would take 400 bytes, far beyond the 96 given.
    for (int i = 0; i < 100; ++i)
        small.noteOn(60, 100);
    const uint8_t* finished = small.finish(size);
    ASSERT_TRUE(finished);
    EXPECT_LE(size, 96);
    EXPECT_EQ(Bytes(finished + size - 4, finished + size), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    // Without begin there is no file, so finish returns null and must also reset the size left
    // from the call before.
    MidiFileWriter empty;
    EXPECT_EQ(empty.finish(size), nullptr);
    EXPECT_EQ(size, 0);
}
