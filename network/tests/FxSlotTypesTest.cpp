// The effect types the FX unit's slots offer: what a slot shows, labels and steps through.
#include "network/controllers/FxSlotTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(FxSlotTypes, RowsInTheUnitsOrderWithTheirLabelsAndBeatLengths)
{
    struct Row
    {
        const char* name;
        const char* parameter;
        const char* twoState;
        int defaultPosition; // where a slot starts on this type's beat lengths; -1 none
        int lengths;
    };
    const Row rows[] = {
        {"Echo", "Feedback", "Freeze", 6, 10},
        {"Delay", "", "", 6, 10},
        {"Hall Echo", "Decay", "Freeze", 6, 10},
        {"Ping Pong", "Pan", "", 6, 10},
        {"Auto Gate", "", "", 6, 10},
        {"Flanger", "", "", 6, 10},
        {"Filter LFO", "Resonance", "", 6, 10},
        {"Phaser", "", "", 6, 10},
        {"Bit Crush", "AVG", "", 0, 3},
        {"Roll", "", "", 6, 10},
        {"Rev. Roll", "", "", 6, 10},
        {"Beat Break", "Pattern", "", -1, 0},
        {"Scratch", "", "", 6, 10},
        {"Reverb", "Decay", "Freeze", -1, 0},
    };
    const std::vector<FxSlotTypeInfo>& table = fxSlotTypes();
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const FxSlotTypeInfo& info = table[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(info.name, QString::fromLatin1(rows[i].name));
        EXPECT_EQ(info.index, int(i));
        EXPECT_EQ(info.parameterName, QString::fromLatin1(rows[i].parameter));
        EXPECT_EQ(info.twoStateParameterName, QString::fromLatin1(rows[i].twoState));
        EXPECT_EQ(info.beatLengths.indexOf(info.defaultBeatLength), rows[i].defaultPosition);
        EXPECT_EQ(info.beatLengths.size(), rows[i].lengths);
    }
    EXPECT_EQ(table[0].beatLengths,
              (QStringList{"1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1", "2", "4", "8"}));
    EXPECT_EQ(table[8].beatLengths, (QStringList{"8", "16", "32"}));
    // Reverb keeps a default although it has nothing to step through; Beat Break has neither.
    EXPECT_EQ(table[13].defaultBeatLength, QStringLiteral("1"));
    EXPECT_TRUE(table[11].defaultBeatLength.isEmpty());
}

} // namespace
