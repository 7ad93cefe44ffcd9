/*
 * Runs a deck's speed slider against a real property map and reads the results back through the
 * deck's properties. Tempo and reference go in by direct calls, fader moves by writing the Speed
 * property, and both paths must agree on range, ratio and readouts. The rig builds the node chain
 * that gives the properties their paths and takes the slider down again before the next test.
 * Blinking depends on the Qt event loop, so that test has to pump events itself.
 */
#include "engine/tests/CollectorWait.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>

#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

struct SliderRig
{
    SliderRig()
    {
        registerMappingTranslators();
        // Index 1 selects "8", the range the tests start from. It is set before the slider is
        // built, so the slider finds it in place.
        map->findProperty("/Client/Preferences/Profile/Application/DefaultSpeedRange")
            ->setState(
                StateValue::fromQStringListWithIndex(1, 1, {"4", "8", "10", "20", "50", "100"}, false));
        root = vey::makeRefcounted<RefcountedStateNode>(nullptr, std::string(), map);
        engine = vey::makeRefcounted<RefcountedStateNode>(root.get(), "Engine", map);
        deck = vey::makeRefcounted<RefcountedStateNode>(engine.get(), "Deck1", map);
        slider = vey::makeRefcounted<SpeedSliderControl>(deck.get(), map, 0);
    }
    ~SliderRig()
    {
        // The weak handle is taken while the slider is still held, as afterwards there is nothing
        // left to make it from. Dropping the last reference here does not mean the slider is gone
        // yet, hence the wait. The parent nodes and the map are members, so they outlive this
        // body.
        slider->detach(false);
        std::vector<vey::WeakHandle<SpeedSliderControl>> gone(1);
        vey::makeWeakRef(gone[0], slider.get());
        slider = nullptr;
        decktest::waitUntilCollected(gone);
    }
    Property* at(const char* name) { return map->findProperty(QByteArray("/Engine/Deck1/") + name).get(); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> root, engine, deck;
    vey::refptr<SpeedSliderControl> slider;
};

} // namespace

TEST(SpeedSliderControlTest, RangesAndTempoFromOutside)
{
    SliderRig rig;
    EXPECT_EQ(entries(rig.at("SpeedRange")), QStringList({"4", "8", "10", "20", "50", "100"}));
    EXPECT_EQ(displayText(rig.at("SpeedRange")), QStringLiteral("8"));

    // A rise of 9% does not fit the 8% range, so the next one, 10%, is chosen. The fader centre is
    // 0.5 and half its travel covers the range: 0.5 + 9 / 20 = 0.95.
    rig.slider->setReferenceValue(128.0);
    rig.slider->setTempo(128.0 * 1.09);
    EXPECT_EQ(displayText(rig.at("SpeedRange")), QStringLiteral("10"));
    EXPECT_NEAR(unnormalized(rig.at("Speed")), 0.95, 1e-6);
    EXPECT_NEAR(unnormalized(rig.at("SpeedState")), 9.0, 1e-4);
    EXPECT_NEAR(unnormalized(rig.at("CurrentBPM")), 139.52, 1e-4);
    EXPECT_TRUE(isOn(rig.at("SpeedOffsetDown")));
    EXPECT_FALSE(isOn(rig.at("SpeedOffsetUp")));

    // Back near the centre: the range does not step back down by itself.
    rig.slider->setTempo(128.0 * 1.01);
    EXPECT_EQ(displayText(rig.at("SpeedRange")), QStringLiteral("10"));
    EXPECT_NEAR(unnormalized(rig.at("Speed")), 0.55, 1e-6);

    // A reference within a relative 1e-5 changes nothing.
    rig.slider->setReferenceValue(128.0 * (1.0 + 1e-6));
    EXPECT_EQ(rig.slider->referenceTempo(), 128.0);

    // The fader moves the ratio in the selected range.
    setUnnormalized(rig.at("Speed"), 0.25f);
    EXPECT_NEAR(rig.slider->speedRatio(), 0.95, 1e-6);
}

TEST(SpeedSliderControlTest, MixerTempoFoldsAndFlashIntervals)
{
    // Tempos are doubled or halved until they fit: 59 is just too low and becomes 118, while 350
    // is too high and becomes 175.
    const std::pair<double, double> folds[] = {{35.0, 70.0}, {350.0, 175.0}, {140.0, 140.0}, {59.0, 118.0}};
    for (auto [in, out] : folds)
        EXPECT_DOUBLE_EQ(SpeedSliderControl::foldTempo(in), out) << in;

    // The interval is half a beat, 30000 / bpm in milliseconds, and at most 2000. At 10 BPM it
    // would be 3000, so the cap applies. Tempos that give no usable interval get the same 2000.
    const std::pair<double, int> flashes[] = {{120.0, 250},
                                              {10.0, 2000},
                                              {0.0, 2000},
                                              {-3.0, 2000},
                                              {std::numeric_limits<double>::quiet_NaN(), 2000},
                                              {std::numeric_limits<double>::infinity(), 2000}};
    for (auto [bpm, ms] : flashes)
        EXPECT_EQ(SpeedSliderControl::flashInterval(bpm), ms) << bpm;

    SliderRig rig;
    rig.slider->setReferenceValue(35.0);
    EXPECT_NEAR(unnormalized(rig.at("CurrentMixerBPM")), 70.0, 1e-4);
    rig.slider->setReferenceValue(350.0);
    EXPECT_NEAR(unnormalized(rig.at("CurrentMixerBPM")), 175.0, 1e-4);

    // The flash slot toggles the blink and follows the tempo.
    rig.slider->updateTempoSyncedFlash();
    EXPECT_TRUE(isOn(rig.at("TempoSyncedFlashState")));
    // The flash uses the deck's own tempo, not the folded one: 30000 / 350 is 85.7, cut to 85,
    // whereas 175 would give 171.
    EXPECT_EQ(rig.slider->flashTimer().interval(), 85);
}

TEST(SpeedSliderControlTest, MixerTempoFoldsIntoTheReadoutsOwnRange)
{
    SliderRig rig;
    const vey::refptr<NormalizedFloatTranslator> readout =
        translatorCast<NormalizedFloatTranslator>(rig.at("CurrentMixerBPM"));
    ASSERT_TRUE(readout);
    struct Case
    {
        float minimum, maximum;
        double tempo, shown;
    };
    // Both ends of a range belong to it, so 70 and 140 stay put. Folding may take several steps,
    // as in 560, 280, 140. Each range reaches at least twice its minimum, so doubling or halving
    // can land inside it.
    const Case cases[] = {
        {60.0f, 300.0f, 61.0, 61.0},   {70.0f, 140.0f, 62.0, 124.0},  {70.0f, 140.0f, 150.0, 75.0},
        {70.0f, 140.0f, 35.0, 70.0},   {70.0f, 140.0f, 140.0, 140.0}, {70.0f, 140.0f, 560.0, 140.0},
        {100.0f, 200.0f, 90.0, 180.0},
    };
    // Each tempo differs from the one before: an unchanged reference shows nothing new.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " in " << c.minimum << ".." << c.maximum);
        // As a skin sets it.
        readout->setRange(c.minimum, c.maximum);
        rig.slider->setReferenceValue(c.tempo);
        EXPECT_NEAR(unnormalized(rig.at("CurrentMixerBPM")), c.shown, 1e-3);
    }
}

TEST(SpeedSliderControlTest, CrossingTheCentreBlinksNeutral)
{
    SliderRig rig;
    EXPECT_TRUE(isOn(rig.at("SpeedNeutral")));
    setUnnormalized(rig.at("Speed"), 0.48f);
    EXPECT_FALSE(isOn(rig.at("SpeedNeutral")));
    EXPECT_TRUE(isOn(rig.at("SpeedOffsetUp")));
    // Events are processed on every poll, since the change waited for arrives through the event
    // loop.
    const auto settlesOff = [&] {
        return qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return !isOn(rig.at("SpeedNeutral"));
        });
    };
    // Neutral has to be off before the crossing, or the blink checked next could be mistaken for
    // an older state.
    EXPECT_TRUE(settlesOff());
    // Across the centre: on at the next event-loop turn, recomputed once the filter lets go.
    setUnnormalized(rig.at("Speed"), 0.52f);
    EXPECT_FALSE(isOn(rig.at("SpeedNeutral")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(isOn(rig.at("SpeedNeutral")));
    EXPECT_TRUE(settlesOff());
    EXPECT_TRUE(isOn(rig.at("SpeedOffsetDown")));
}
