#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/FilterGroup.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PatchTest;

namespace {

// A filter group above a recorder, played through the patch's MIDI input.
class Grouped : public ::testing::Test
{
protected:
    void load(const std::string& settings)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"FilterGroup\" Name=\"G\" Children=\"1\">" +
                                     settings +
                                     "</X7Part><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->commitPendingParts();
        group = unitNamed<FilterGroup>(*patch, "G");
        recorder = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(group && recorder);
    }
    void send(uint8_t a, uint8_t b, uint8_t c)
    {
        const uint8_t m[3] = {a, b, c};
        patch->midiEvent(m);
    }
    // Notes that reached the recorder as engine notes, with their gains.
    std::vector<std::pair<int, float>> notes() const
    {
        std::vector<std::pair<int, float>> out;
        for (const Received& r : recorder->received)
            if (r.bytes[0] == 0x10) {
                float gain;
                std::memcpy(&gain, r.bytes + 12, 4);
                out.push_back({r.bytes[1], gain});
            }
        return out;
    }
    std::vector<int> noteNumbers() const
    {
        std::vector<int> out;
        for (const auto& n : notes())
            out.push_back(n.first);
        return out;
    }
    int noteOffs(int note) const
    {
        int n = 0;
        for (const Received& r : recorder->received)
            if (r.size == 3 && (r.bytes[0] & 0xF0) == 0x80 && r.bytes[1] == note)
                ++n;
        return n;
    }

    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    FilterGroup* group = nullptr;
    Recorder* recorder = nullptr;
};

} // namespace

TEST_F(Grouped, FilteringOffPassesEverythingTransposed)
{
    load("<Filtering>0</Filtering><Octave>5</Octave><Transpose>14</Transpose>");
    EXPECT_FALSE(group->filtering());
    send(0x90, 60, 100);
    send(0xB0, 7, 50);
    send(0x80, 60, 0);
    ASSERT_EQ(notes().size(), 1u);
    int32_t transpose = 0;
    std::memcpy(&transpose, recorder->received[0].bytes + 4, 4);
    EXPECT_EQ(transpose, 12 + 2);
    EXPECT_EQ(recorder->received.size(), 3u);
}

TEST_F(Grouped, CombineModesAndFades)
{
    struct Case
    {
        const char* settings;
        int combineMode;
        std::vector<std::pair<uint8_t, uint8_t>> played; // notes (or wheel moves with note 0)
        std::vector<int> expected;
    } cases[] = {
        // A on keys 51..76 and B on every velocity: both must hold.
        {"<Filtering>1</Filtering><RangeLow1>0.4</RangeLow1><RangeHigh1>0.6</RangeHigh1>",
         0,
         {{60, 100}, {90, 100}, {40, 100}},
         {60}},
        // A and B both on keys: a split, either range passes.
        {"<Filtering>1</Filtering><RangeHigh1>0.3</RangeHigh1><Condition2>Key</Condition2>"
         "<RangeLow2>0.7</RangeLow2>",
         1,
         {{20, 100}, {60, 100}, {110, 100}},
         {20, 110}},
        // C on the wheel opens the group by itself.
        {"<Filtering>1</Filtering><RangeHigh1>0.3</RangeHigh1><Condition3>ModWheel</Condition3>"
         "<Active3>1</Active3><RangeLow3>0.5</RangeLow3>",
         2,
         {{60, 100}, {0, 100}, {61, 100}, {20, 100}},
         {61, 20}},
        // An inverted key range passes both ends.
        {"<Filtering>1</Filtering><RangeLow1>0.8</RangeLow1><RangeHigh1>0.2</RangeHigh1>",
         0,
         {{102, 100}, {25, 100}, {60, 100}},
         {102, 25}},
    };
    for (const Case& c : cases) {
        load(c.settings);
        EXPECT_EQ(group->combineMode(), c.combineMode) << c.settings;
        for (const auto& p : c.played) {
            if (p.first == 0)
                send(0xB0, 1, p.second);
            else
                send(0x90, p.first, p.second);
        }
        EXPECT_EQ(noteNumbers(), c.expected) << c.settings;
    }

    // Velocity fade: low 0.5 with a fade of 0.2 weights velocities 64 to 89.
    load("<Filtering>1</Filtering><Active1>0</Active1><RangeLow2>0.5</RangeLow2><FadeLow2>0.2</FadeLow2>");
    send(0x90, 60, 63);
    send(0x90, 61, 76);
    send(0x90, 62, 100);
    const auto played = notes();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].first, 61);
    EXPECT_NEAR(played[0].second, 0.48f, 1e-5f);
    EXPECT_FLOAT_EQ(played[1].second, 1.0f);
    // A note kept out still gets its note-off through, and all-notes-off empties the table.
    send(0x80, 60, 0);
    EXPECT_EQ(noteOffs(60), 1);
    EXPECT_EQ(group->soundingCount(), 2);
    send(0xB0, 123, 0);
    EXPECT_EQ(group->soundingCount(), 0);
}

TEST_F(Grouped, TriggerModesHoldAndReleaseNotes)
{
    // Note Off: notes sound at their release; the pedal holds releases back until it lifts.
    load("<Filtering>1</Filtering><SendNoteOn>Note Off</SendNoteOn>");
    EXPECT_EQ(group->triggerMode(), FilterGroup::OnNoteOff);
    send(0x90, 60, 100);
    EXPECT_TRUE(notes().empty());
    send(0x80, 60, 0);
    ASSERT_EQ(noteNumbers(), std::vector<int>{60});
    EXPECT_NEAR(notes()[0].second, 1.0f, 1e-3f); // released at once: no decay yet
    send(0xB0, 64, 127);
    send(0x90, 62, 100);
    send(0x80, 62, 0);
    EXPECT_EQ(noteNumbers(), std::vector<int>{60}) << "held back by the pedal";
    send(0xB0, 64, 0);
    EXPECT_EQ(noteNumbers(), (std::vector<int>{60, 62}));

    // Key Up: a key-up of a note the group never sounded is dropped.
    load("<Filtering>1</Filtering><SendNoteOn>Key Up</SendNoteOn>");
    send(0x80, 50, 0);
    EXPECT_TRUE(recorder->received.empty());
    send(0x90, 50, 90);
    send(0x80, 50, 0);
    EXPECT_EQ(noteNumbers(), std::vector<int>{50});

    // Release decay: a second of holding middle C with a one-second decay gives a fifth.
    load("<HoldTimeToLevel>0.5</HoldTimeToLevel>");
    const float decay = UnitTables::FilterGroup.rows[FilterGroup::HoldTimeToLevel].type->fromNormalized(0.5f);
    EXPECT_NEAR(group->releaseLevel(60, decay), 0.2f, 1e-4f);
}

TEST_F(Grouped, TakesOverAnOlderPatchsWindows)
{
    load("");
    X7Patch old;
    group->setChunk(x7Tag("reci"), &old, 4);
    const X7PartSlot* own = &patch->newestTable()->elements[0];
    group->setChunk(x7Tag("X7pc"), own, 12);
    EXPECT_FALSE(group->filtering());
    EXPECT_FALSE(group->condition(0).active) << "a full key window needs no condition";

    old.setParameterValue(X7Patch::KeyLow, 0.25f);
    old.setParameterValue(X7Patch::KeyHigh, 0.75f);
    group->setChunk(49, &old, 4);
    group->setChunk(x7Tag("X7pc"), own, 12);
    EXPECT_TRUE(group->filtering());
    EXPECT_TRUE(group->condition(0).active);
    EXPECT_EQ(group->condition(0).type, FilterGroup::KeyCondition);
    EXPECT_FLOAT_EQ(group->condition(0).low, old.getParameterValue(X7Patch::KeyLow));
    EXPECT_FLOAT_EQ(group->condition(0).high, old.getParameterValue(X7Patch::KeyHigh));
    // Only once per message.
    group->setParameterValue(FilterGroup::Filtering, 0.0f);
    group->setChunk(x7Tag("X7pc"), own, 12);
    EXPECT_FALSE(group->filtering());
}
