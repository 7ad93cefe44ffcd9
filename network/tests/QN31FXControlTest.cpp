// The outboard mixer's effect slot as the GUI and the controller scripts turn it.
#include "network/controllers/QN31FXControl.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"

#include <gtest/gtest.h>

namespace {

// Builds a small tree of Client, Mixer and one effect slot, then works the slot only through its
// published properties. The slot is made with index 0 and its properties are found under FXSlot1.
class QN31Slot : public ::testing::Test
{
protected:
    // Runs once, before the first test's members build the tree.
    static void SetUpTestSuite() { registerMappingTranslators(); }
    template <class T> vey::refptr<T> at(const char* name) const
    {
        return translatorCast<T>(map->findProperty(QByteArray("/Client/Mixer/FXSlot1/") + name));
    }
    QString text(const char* name) const
    {
        return StateValue::stringText(
            map->findProperty(QByteArray("/Client/Mixer/FXSlot1/") + name)->currentValue());
    }
    // indexOf gives -1 for a name that is not in the list, so a misspelt effect asks for index -1
    // instead of failing here.
    void choose(const QString& effect)
    {
        at<StringListTranslator>("EffectList")
            ->setCurrentIndex(at<StringListTranslator>("EffectList")->entries().indexOf(effect));
    }
    void chooseBeat(const QString& beat)
    {
        at<StringListTranslator>("BeatLength")
            ->setCurrentIndex(at<StringListTranslator>("BeatLength")->entries().indexOf(beat));
    }
    // A dash stands for "no beat chosen", which keeps it apart from the empty string that value()
    // gives for an index past the end.
    QString beat() const
    {
        const auto beats = at<StringListTranslator>("BeatLength");
        return beats->currentIndex() < 0 ? QStringLiteral("-")
                                         : beats->entries().value(beats->currentIndex());
    }

    // Members are built in the order of declaration and each node takes the one above it as
    // parent, so the order must stay map, client, mixer, slot.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<RefcountedStateNode> mixer =
        vey::makeRefcounted<RefcountedStateNode>(client.get(), "Mixer", map);
    vey::refptr<QN31FXControl> slot = vey::makeRefcounted<QN31FXControl>(mixer.get(), map, 0);
};

TEST_F(QN31Slot, EachEffectShowsItsParametersAndBitCrushKeepsItsOwnBeat)
{
    choose("Bit Crush");
    EXPECT_EQ(text("ParamName"), QStringLiteral("AVG"));
    EXPECT_EQ(text("TwoStateParamName"), QString());
    EXPECT_EQ(at<StringListTranslator>("BeatLength")->entries(), (QStringList{"8", "16", "32"}));
    EXPECT_EQ(beat(), QStringLiteral("8"));
    chooseBeat("32");

    struct Step
    {
        const char* effect;
        const char* chosenBeat; // then chosen, when given
        const char* shownBeat;
        const char* parameter;
        const char* twoState;
    };
    // The rows depend on their order. Echo opens on 1 and is set to 1/4, Bit Crush still has the
    // 32 chosen above, and Delay shows the 1/4 left by Echo. After Beat Break, which shows no
    // beat, Hall Echo is back at 1.
    const Step steps[] = {
        {"Echo", "1/4", "1", "Feedback", "Freeze"},
        {"Bit Crush", nullptr, "32", "AVG", ""},
        {"Delay", nullptr, "1/4", "", ""},
        {"Beat Break", nullptr, "-", "Pattern", ""},
        {"Hall Echo", nullptr, "1", "Decay", "Freeze"},
        {"Reverb", nullptr, "-", "Decay", "Freeze"},
    };
    for (const Step& step : steps) {
        choose(step.effect);
        EXPECT_EQ(beat(), QString::fromLatin1(step.shownBeat)) << step.effect;
        EXPECT_EQ(text("ParamName"), QString::fromLatin1(step.parameter)) << step.effect;
        EXPECT_EQ(text("TwoStateParamName"), QString::fromLatin1(step.twoState)) << step.effect;
        EXPECT_FLOAT_EQ(at<NormalizedFloatTranslator>("FrequencyJogWrapper")->value(), 0.5f) << step.effect;
        if (step.chosenBeat)
            chooseBeat(step.chosenBeat);
    }
    // Reverb was chosen last, and it offers no beats at all.
    EXPECT_EQ(at<StringListTranslator>("BeatLength")->entries(), QStringList{});
}

TEST_F(QN31Slot, TheJogsChooseTheEffectTheParameterAndTheFrequencyWithADetent)
{
    const auto effectJog = at<IntegerTranslator>("EffectJogWrapper");
    // Positions 2 and 3 lie on either side of the switch from entry 0 to entry 1.
    for (const auto& [jog, effect] : std::vector<std::pair<int, int>>{{70, 13}, {2, 0}, {3, 1}, {35, 7}}) {
        effectJog->setUnnormalized(jog);
        EXPECT_EQ(at<StringListTranslator>("EffectList")->currentIndex(), effect) << jog;
    }

    choose("Beat Break");
    at<NormalizedFloatTranslator>("ParamValueJogWrapper")->setValue(1.0f);
    // On its grid of 127 steps.
    EXPECT_NEAR(at<NormalizedFloatTranslator>("ParamValue")->value(), 0.625f, 0.5f / 127)
        << "a pattern's range";
    // Echo uses the whole range, so 0.8 arrives unscaled: 0.8 * 127 = 101.6, and the nearest step,
    // 102 / 127 = 0.803, is within half a step.
    choose("Echo");
    at<NormalizedFloatTranslator>("ParamValueJogWrapper")->setValue(0.8f);
    EXPECT_NEAR(at<NormalizedFloatTranslator>("ParamValue")->value(), 0.8f, 0.5f / 127);

    // 60, 64 and 67 all rest at the centre. Below the detent the scale runs from 0 to 60, so 30
    // gives 0.25; a plain 30 / 127 would give 0.236 and fail the tolerance.
    for (const auto& [turned, frequency] : std::vector<std::pair<float, float>>{
             {64, 0.5f}, {60, 0.5f}, {67, 0.5f}, {127, 1.0f}, {30, 0.25f}, {0, 0.0f}}) {
        at<NormalizedFloatTranslator>("FrequencyJogWrapper")->setUnnormalized(turned);
        EXPECT_NEAR(at<NormalizedFloatTranslator>("Frequency")->value(), frequency, 1e-5) << turned;
    }
}

} // namespace
