#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/ModulatorParams.h"
#include "dsp/units/sequencers/DoraroDiraviVadira.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace PatchTest;

namespace {

struct EditMessage
{
    int32_t operation;
    int32_t index;
    int32_t flags;
    float value;
    int32_t unused = 0;
};
static_assert(sizeof(EditMessage) == 20, "the edit message is 20 bytes");

void edit(DoraroDiraviVadira& g, int operation, int index, int flags, float value)
{
    EditMessage m{operation, index, flags, value};
    g.setChunk(DoraroDiraviVadira::Edit, &m, sizeof m);
}

std::vector<float> table(const DoraroDiraviVadira& g)
{
    return std::vector<float>(g.groove(), g.groove() + 16);
}

// A recorded sequence: little-endian, `count` events of 43 bytes after the 86-byte header.
std::vector<uint8_t> sequence(double lengthBeats, const std::vector<std::array<double, 3>>& events)
{
    std::vector<uint8_t> r(86 + 43 * events.size(), 0);
    r[61] = static_cast<uint8_t>(events.size());
    const int64_t length = static_cast<int64_t>(lengthBeats * 960000.0);
    std::memcpy(&r[53], &length, 8);
    for (std::size_t e = 0; e < events.size(); ++e)
        for (int t = 0; t < 3; ++t) {
            const int64_t v = static_cast<int64_t>(events[e][t] * 960000.0);
            std::memcpy(&r[86 + 43 * e + 8 * t], &v, 8);
        }
    return r;
}

} // namespace

TEST(Groove, PresetsDepthAndTables)
{
    DoraroDiraviVadira g;
    EXPECT_EQ(g.parameterCount(false), 2);
    EXPECT_EQ(g.parameterCount(true), 8);
    EXPECT_FLOAT_EQ(g.groove()[1], 0.083333f);
    EXPECT_EQ(g.grooveName(), "1/16 Swing");
    EXPECT_FLOAT_EQ(g.applied()[1], 0.0f) << "depth 0.5 is no groove";

    const int32_t preset = 0;
    g.setChunk(DoraroDiraviVadira::Preset, &preset, 4);
    EXPECT_FLOAT_EQ(g.groove()[1], 0.08325f);
    EXPECT_FLOAT_EQ(g.groove()[2], 0.0f);
    const int32_t laidBack = 3;
    g.setChunk(DoraroDiraviVadira::Preset, &laidBack, 4);
    EXPECT_EQ(g.grooveName(), "Laid Back");
    g.setParameterValue(DoraroDiraviVadira::GrooveDepth, 1.0f);
    EXPECT_EQ(std::vector<float>(g.applied(), g.applied() + 16), table(g));
    g.setParameterValue(DoraroDiraviVadira::GrooveDepth, 0.25f);
    EXPECT_FLOAT_EQ(g.applied()[0], g.groove()[0] * -0.5f);
    const int32_t bad = 7;
    g.setChunk(DoraroDiraviVadira::Preset, &bad, 4);
    EXPECT_EQ(g.grooveName(), "Laid Back");

    // A table stored big-endian is recognised and swapped; one in our order is taken as is.
    float stored[16];
    for (int i = 0; i < 16; ++i)
        stored[i] = i * 0.01f;
    EXPECT_TRUE(g.setChunk(DoraroDiraviVadira::GrooveTable, stored, 64));
    EXPECT_EQ(table(g), std::vector<float>(stored, stored + 16));
    float swapped[16];
    std::memcpy(swapped, stored, 64);
    for (float& v : swapped)
        x7ReverseBytes(&v, 4);
    swapped[0] = 0.5f;
    x7ReverseBytes(&swapped[0], 4); // a value whose swapped form is within range too
    g.setChunk(DoraroDiraviVadira::GrooveTable, swapped, 64);
    EXPECT_FLOAT_EQ(g.groove()[5], 0.05f);
    EXPECT_FLOAT_EQ(g.groove()[0], 0.5f);
    g.setChunk(DoraroDiraviVadira::GrooveTable, stored, 63); // wrong size: ignored
    EXPECT_FLOAT_EQ(g.groove()[0], 0.5f);
    int size = 0;
    g.getChunk(DoraroDiraviVadira::GrooveTable, size);
    EXPECT_EQ(size, 64);
}

TEST(Groove, EditsKeepTheStepsInOrderAndMarkTheName)
{
    DoraroDiraviVadira g;
    std::vector<float> zero(16, 0.0f);
    g.setChunk(DoraroDiraviVadira::GrooveTable, zero.data(), 64);
    g.setChunk(DoraroDiraviVadira::GrooveName, "Mine", 5);
    g.setChunk(7, "Mine", 5);
    edit(g, 0, 3, 0, 0.5f);
    const std::vector<float> expected = {0, 0, 0, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(table(g), expected);
    EXPECT_EQ(g.grooveName(), "Mine*");
    EXPECT_TRUE(g.modified());
    // Lower steps are raised only where they were lower.
    float lifted[16] = {};
    lifted[5] = 0.1f;
    lifted[7] = -0.6f;
    g.setChunk(DoraroDiraviVadira::GrooveTable, lifted, 64);
    edit(g, 0, 3, 0, 0.5f);
    EXPECT_FLOAT_EQ(g.groove()[4], 0.25f);
    EXPECT_FLOAT_EQ(g.groove()[5], 0.1f);
    EXPECT_FLOAT_EQ(g.groove()[6], -0.15f) << "lowered behind the late step 7";
    EXPECT_FLOAT_EQ(g.groove()[7], -0.4f) << "raised by step 3, then by step 5";
    EXPECT_EQ(g.grooveName(), "Mine*") << "marked once";

    // Relative shifts start from the base table and stay within a third of a beat.
    g.setChunk(DoraroDiraviVadira::GrooveTable, zero.data(), 64);
    edit(g, 1, 8, 0, 0.5f);
    EXPECT_FLOAT_EQ(g.groove()[8], 1.0f / 3.0f);
    edit(g, 1, 8, 2, 0.5f); // fine: a fifth of the value
    EXPECT_FLOAT_EQ(g.groove()[8], 0.1f);
    edit(g, 1, 0, 1 | 4, 0.5f); // all steps, cleared
    EXPECT_EQ(table(g), zero);

    // A name that ends with "*" is already marked.
    g.setChunk(DoraroDiraviVadira::GrooveName, "Old*", 5);
    EXPECT_TRUE(g.modified());
    edit(g, 0, 1, 0, 0.1f);
    EXPECT_EQ(g.grooveName(), "Old*");
}

TEST(Groove, RecordedSequenceWithinItsPayload)
{
    DoraroDiraviVadira g;
    // Two beats, one event per sixteenth window, each played 0.05 beat late.
    std::vector<std::array<double, 3>> events;
    for (int i = 0; i < 8; ++i)
        events.push_back({i * 0.25, i * 0.25 + 0.25, i * 0.25 + 0.05});
    std::vector<uint8_t> record = sequence(2.0, events);
    g.setChunk(DoraroDiraviVadira::RecordedSequence, record.data(), int(record.size()));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(g.groove()[i], 0.05f, 1e-4f) << i;

    // Fewer than three events a beat: odd steps are the mean of their neighbours.
    std::vector<uint8_t> sparse = sequence(4.0, {{0.0, 0.5, 0.1}, {0.5, 1.0, 0.5}});
    g.setChunk(DoraroDiraviVadira::RecordedSequence, sparse.data(), int(sparse.size()));
    EXPECT_NEAR(g.groove()[0], 0.1f, 1e-4f);
    EXPECT_NEAR(g.groove()[2], 0.0f, 1e-4f);
    EXPECT_NEAR(g.groove()[1], 0.05f, 1e-4f);

    // A record that claims more events than it holds reads only those inside it, and one
    // too short for its header changes nothing.
    std::vector<float> before = table(g);
    std::vector<uint8_t> cut = record;
    cut[61] = 200;
    cut.resize(86 + 43 * 2);
    g.setChunk(DoraroDiraviVadira::RecordedSequence, cut.data(), int(cut.size()));
    EXPECT_NEAR(g.groove()[0], 0.05f, 1e-4f);
    before = table(g);
    g.setChunk(DoraroDiraviVadira::RecordedSequence, record.data(), 80);
    EXPECT_EQ(table(g), before);
    cut[72] = 250; // events would start past the end
    g.setChunk(DoraroDiraviVadira::RecordedSequence, cut.data(), int(cut.size()));
    EXPECT_EQ(table(g), before);
}
