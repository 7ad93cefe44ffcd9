/*
 * Plays MIDI into a MidiChord or a ControllerToNote unit and checks the notes that leave it. The
 * fixture builds a patch from a short XML document in which the unit has a recorder as its one
 * child, so what the unit passes on lands in the recorder's list, and starts() and offs() decode
 * that list. The list grows through a whole test, so the pedal tests clear it once their setup is
 * done.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/ControllerToNote.h"
#include "dsp/units/midi/MidiChord.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

// One MIDI unit over a recorder, played through the patch in 441-frame blocks at 44.1 kHz.
template <typename Unit> class OverRecorder : public ::testing::Test
{
protected:
    // Runs from SetUp. A failed ASSERT returns only from build(), but GoogleTest then skips the
    // test body, so tests may use unit and recorder unchecked.
    void build(const char* type)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document =
            std::string("<X7Patch><X7Part Type=\"") + type +
            "\" Name=\"U\" Children=\"1\"/><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        unit = unitNamed<Unit>(*patch, "U");
        recorder = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(unit && recorder);
    }
    void send(int status, int d1, int d2)
    {
        const uint8_t e[3] = {uint8_t(status), uint8_t(d1), uint8_t(d2)};
        patch->midiEvent(e);
    }
    void render(int blocks)
    {
        float left[441] = {}, right[441] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 441, nullptr, 0);
    }
    // Note starts reaching the child: {note, semitone offset, velocity, release word}.
    std::vector<std::array<int, 4>> starts() const
    {
        std::vector<std::array<int, 4>> out;
        for (const Received& r : recorder->received) {
            if (r.bytes[0] != PartEvent::kEventSliceTrigger)
                continue;
            // The two words are copied out because the byte record promises no alignment for an
            // int32.
            int32_t semis, word;
            std::memcpy(&semis, r.bytes + 4, 4);
            std::memcpy(&word, r.bytes + 16, 4);
            out.push_back({r.bytes[1], semis, r.bytes[2], word});
        }
        return out;
    }
    // Collects only note-ons of velocity 0; messages with status 0x80 are not counted here, so the
    // chord test looks for those itself.
    std::vector<int> offs() const
    {
        std::vector<int> out;
        for (const Received& r : recorder->received)
            if ((r.bytes[0] & 0xF0) == 0x90 && r.bytes[2] == 0)
                out.push_back(r.bytes[1]);
        return out;
    }

    // Declared before the patch, which holds on to its info, so that it is destroyed after the
    // patch.
    Stream stream{44100.0f, 441};
    std::unique_ptr<X7Patch> patch;
    Unit* unit = nullptr;
    Recorder* recorder = nullptr;
};

class Chord : public OverRecorder<MidiChord>
{
protected:
    void SetUp() override { build("MidiChord"); }
};

class PedalNotes : public OverRecorder<ControllerToNote>
{
protected:
    void SetUp() override { build("ControllerToNote"); }
    // A note parameter: -1 ("-") to 127.
    void setNote(int index, int note) { unit->setParameterValue(index, (note + 1) / 128.0f); }
};

} // namespace

TEST_F(Chord, DefaultChordIsTheNoteItsMinorThirdAndFifth)
{
    send(0x90, 60, 100);
    const std::vector<std::array<int, 4>> expected = {{60, 0, 100, 0}, {60, 3, 100, 0}, {60, 7, 100, 0}};
    EXPECT_EQ(starts(), expected);
    // Note-offs pass once.
    send(0x80, 60, 0);
    int offs = 0;
    for (const Received& r : recorder->received)
        offs += (r.bytes[0] & 0xF0) == 0x80;
    EXPECT_EQ(offs, 1);
}

TEST_F(Chord, VelocityOffsetsAreBoundedAndNotesOffTheKeyboardAreLeftOut)
{
    unit->setParameterValue(3, 1.0f); // Vel1 +64
    unit->setParameterValue(7, 0.0f); // Vel2 -64
    unit->setParameterValue(9, 1.0f); // Semi3 +24
    send(0x90, 60, 100);
    send(0x90, 110, 30); // +24 lies past 127
    // Key 60: 100 + 64 is held at 127 and 100 - 64 gives 36. Key 110: 30 + 64 = 94, 30 - 64 = -34
    // is raised to 1, and 110 + 24 = 134 is dropped.
    const std::vector<std::array<int, 4>> expected = {
        {60, 0, 127, 0}, {60, 3, 36, 0}, {60, 24, 100, 0}, {110, 0, 94, 0}, {110, 3, 1, 0}};
    EXPECT_EQ(starts(), expected);
}

TEST_F(PedalNotes, DefaultsAndVelocityFromThePedalSpeed)
{
    EXPECT_EQ(unit->value(0), 35);
    EXPECT_EQ(unit->value(1), ControllerToNote::NoNote);
    EXPECT_EQ(unit->value(7), 60);
    setNote(1, 36); // Sus Up
    render(1);      // the mapping change sends all notes off once
    recorder->received.clear();

    send(0xB0, 64, 100); // last value 0: velocity 64
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0], (std::array<int, 4>{35, 0, 64, 0}));
    render(10); // 4410 samples
    send(0xB0, 64, 20);
    ASSERT_EQ(starts().size(), 2u);
    // The press ended the up note, the release ends the down note.
    EXPECT_EQ(offs(), (std::vector<int>{36, 35}));
    // The pedal fell from 100 to 20 within 100 ms, so the movement now sets the velocity: 80, not
    // 64.
    EXPECT_EQ(starts()[1], (std::array<int, 4>{36, 0, 80, 1}));
    // No change of state plays nothing.
    send(0xB0, 64, 60);
    // A value of 60 counts as up just as 20 did, so there are still two starts.
    EXPECT_EQ(starts().size(), 2u);
    // The controllers themselves pass on.
    int controllers = 0;
    for (const Received& r : recorder->received)
        controllers += r.bytes[0] == 0xB0 && r.bytes[1] == 64;
    EXPECT_EQ(controllers, 3);
}

TEST_F(PedalNotes, UserTriggerPlaysTheUserNotes)
{
    setNote(8, 62); // User Off
    render(1);
    recorder->received.clear();
    // Turning parameter 9 on starts note 60, the default of parameter 7; turning it off ends that
    // note and starts 62 with release word 1.
    unit->setParameterValue(9, 1.0f);
    render(1);
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0], (std::array<int, 4>{60, 0, 64, 0}));
    unit->setParameterValue(9, 0.0f);
    render(1);
    EXPECT_EQ(offs(), std::vector<int>{60});
    ASSERT_EQ(starts().size(), 2u);
    EXPECT_EQ(starts()[1], (std::array<int, 4>{62, 0, 64, 1}));
}

TEST_F(Chord, AnOffsetWordFromTheSenderNeverWrapsIntoTheKeyboard)
{
    // Goes straight to the unit as a full record, because send() carries three bytes and no offset
    // word. 60 + 2147483646 does not fit in 32 bits, so the sum must not be taken as a plain
    // int32.
    uint8_t record[32] = {PartEvent::kEventSliceTrigger, 60, 100};
    const int32_t huge = INT32_MAX - 1;
    std::memcpy(record + 4, &huge, 4);
    unit->midiEvent(record);
    EXPECT_TRUE(starts().empty());
}
