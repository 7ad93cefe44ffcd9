/*
 * Checks that giving a text to one mixer channel takes it away from the channel that held it
 * before, while an empty text takes nothing from the others.
 */
#include "network/mixer/MixerSimulator.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/TranslatorFactory.h"

#include <gtest/gtest.h>

namespace {

TEST(MixerSimulator, EachAssignmentTextIsHeldByOneChannel)
{
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto mixer = vey::makeRefcounted<MixerSimulator>(map);
    mixer->createChannels(3);
    EXPECT_TRUE(map->hasProperty(QByteArray("/Mixer/NumberOfChannels")));
    // Channels count from 1, so three channels end at ChannelAssignment3.
    EXPECT_FALSE(map->hasProperty(QByteArray("/Mixer/ChannelAssignment4")));
    auto text = [&](int i) {
        return stringPropertyText(map.get(), "/Mixer/ChannelAssignment" + QByteArray::number(i));
    };
    auto assign = [&](int i, const char* value) {
        translatorCast<StringTranslator>(
            map->findProperty("/Mixer/ChannelAssignment" + QByteArray::number(i)))
            ->setStringValue(QString::fromLatin1(value));
    };
    assign(1, "deck-a");
    assign(2, "deck-b");
    assign(3, "deck-a");
    // Channel 1 got "deck-a" first and lost it when channel 3 was given the same text; channel 2
    // holds a different text and keeps it.
    EXPECT_EQ(text(1), QString());
    EXPECT_EQ(text(2), QStringLiteral("deck-b"));
    EXPECT_EQ(text(3), QStringLiteral("deck-a"));
    assign(3, "");
    EXPECT_EQ(text(2), QStringLiteral("deck-b")) << "an empty text takes nothing away";
}

} // namespace
