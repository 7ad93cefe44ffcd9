// The embedded DJ effect views over a mixer with one or two effect sections.
#include "gui/tests/GuiTestSupport.h"

#include "gui/views/EmbeddedDJFxView.h"
#include "gui/views/ViewsController.h"

#include "translators/ColorTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Sets up a mixer of two channels as the engine would publish it and builds the views over it.
// Time comes from nowNs, so the tests step through the list's timeout without waiting.
class EmbeddedDJFx : public ::testing::Test
{
protected:
    // The model name decides the number of sections: the tests get two with "QN32" and one with
    // "QM23". It is written, along with the rest, before the controller is made, because a view
    // whose properties are absent at that point is left out.
    void configure(const char* model)
    {
        guitest::setText(map.get(), "/Configuration/Name", QString::fromLatin1(model));
        guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
        guitest::setText(map.get(), "/Configuration/DJFx", QStringLiteral("true"));
        flag("/Engine/Mixer/DJFxEnabled", true);
        // Both channels start alike: effect "Echo" (index 0), rate "1" (index 1), a first variant
        // parameter called "RATE" and a dash for the second. They differ in the deck colour, blue
        // for channel 1 and green for channel 2, by which the colour tests tell them apart.
        for (int channel = 1; channel <= 2; ++channel) {
            const QByteArray fx = "/Engine/Mixer/Channel" + QByteArray::number(channel) + "/DJFx/";
            for (const char* name : {"Active", "Assigned", "Selecting", "SelectTouched", "SelectPressed", "Knob2Target"})
                flag(fx + name, false);
            map->createProperty(fx + "Select", StateValue::makeEmptyActionTrigger(), true);
            map->createProperty(fx + "PreselectIndex", StateValue::makeInteger(0, 20), true);
            map->createProperty(fx + "VariantFirstParameter", StateValue::makeString("RATE"), true);
            map->createProperty(fx + "VariantSecondParameter", StateValue::makeString("-"), true);
            map->createProperty(fx + "Type", StateValue::fromQStringListWithIndex(0, 0, {"Echo", "Filter"}, false), true);
            map->createProperty(fx + "Rate", StateValue::fromQStringListWithIndex(1, 1, {"1/2", "1"}, false), true);
            for (const char* name : {"Amount", "Mix"})
                map->createProperty(fx + name, StateValue::makeNormalizedFloat("%.2f", 0, 0, 0.25f, 0.25f, 0, 1, 0), true);
            map->createProperty("/Engine/Deck" + QByteArray::number(channel) + "/Color",
                                StateValue::makeColor(channel == 1 ? QColor(Qt::blue) : QColor(Qt::green)), true);
        }
        map->createProperty(QByteArray("/GUI/CloseDialogs"), StateValue::makeEmptyActionTrigger(), true);
        // The controller reads the clock through this lambda, so changing nowNs moves its time.
        views = std::make_unique<ViewsController>(map.get(), nullptr, nullptr, nullptr, [this] { return nowNs; });
    }
    // Creates the two-state property and hands back its translator for later switching.
    TwoStateTranslator* flag(const QByteArray& path, bool on)
    {
        map->createProperty(path, StateValue::makeTwoState(on, false, "Off", "On", false), true);
        return twoState(path);
    }
    TwoStateTranslator* twoState(const QByteArray& path)
    {
        return translatorCast<TwoStateTranslator>(map->findProperty(path)).get();
    }
    // A one-shot trigger: counts its switches to on.
    int selects(int channel) { return twoState("/Engine/Mixer/Channel" + QByteArray::number(channel) + "/DJFx/Select")->stateTrueCount(); }
    // Moves the clock on and runs a single update, in which the timeouts are checked. The cast
    // keeps the product in 64 bits: 5000 ms are 5,000,000,000 ns, more than a 32-bit int holds.
    void after(int milliseconds)
    {
        nowNs += (long long)milliseconds * 1000000;
        views->update();
    }

    // Members are destroyed in reverse order, so the views go before the clock and the map they
    // use.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    long long nowNs = 1000000000;
    std::unique_ptr<ViewsController> views;
};

TEST_F(EmbeddedDJFx, TheEffectListClosesItselfASecondAfterTheLastTurnUnlessTouchedOrPressed)
{
    configure("QN32");
    EmbeddedDJFxViewInterface* fx = views->embeddedDJFx()->fx1();
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(views->embeddedDJFx()->fx2(), nullptr);
    const QByteArray path = "/Engine/Mixer/Channel1/DJFx/";
    // The counter keeps adding up, so the checks compare with a count taken beforehand rather than
    // with a fixed number.
    const int before = selects(1);
    twoState(path + "Selecting")->toggle(true);
    EXPECT_TRUE(fx->selectionPopoutVisible());
    // The list opens at 0 ms and the turn comes at 600 ms. At 1200 ms a second has passed since
    // the opening but just 600 ms since the turn, so nothing is selected; at 1600 ms the turn is
    // 1000 ms old and the selection is triggered.
    after(600);
    translatorCast<IntegerTranslator>(map->findProperty(path + "PreselectIndex"))->setUnnormalized(1);
    EXPECT_EQ(fx->selectionIndex(), 1);
    after(600);
    EXPECT_EQ(selects(1), before) << "a turn starts the second over";
    after(400);
    EXPECT_GT(selects(1), before);

    const int confirmed = selects(1);
    twoState(path + "SelectTouched")->toggle(true);
    after(5000);
    EXPECT_EQ(selects(1), confirmed) << "held open while touched";
    twoState(path + "SelectTouched")->toggle(false);
    // The press follows the release with no update in between, so the five seconds after it run
    // entirely under the press.
    twoState(path + "SelectPressed")->toggle(true);
    after(5000);
    EXPECT_EQ(selects(1), confirmed) << "a press stops the timer";

    // Closing the dialogs closes the list.
    twoState("/GUI/CloseDialogs")->toggle(true);
    // The view writes the closing back to the engine's property as well as hiding its own list.
    EXPECT_FALSE(twoState(path + "Selecting")->state());
    EXPECT_FALSE(fx->selectionPopoutVisible());
}

TEST_F(EmbeddedDJFx, ParametersFollowTheEngineAndADashHidesOne)
{
    configure("QN32");
    EmbeddedDJFxViewInterface* fx = views->embeddedDJFx()->fx1();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->label(), QStringLiteral("FX 1"));
    EXPECT_EQ(fx->effectsNames(), (QStringList{"Echo", "Filter"}));
    EXPECT_EQ(fx->selectParameter()->value(), QVariant(QStringLiteral("Echo")));
    EXPECT_EQ(fx->variantParameter1()->label(), QStringLiteral("RATE"));
    EXPECT_EQ(fx->variantParameter1()->value(), QVariant(QStringLiteral("1")));
    // The dash in VariantSecondParameter means there is no such parameter. The label falls back to
    // "AMOUNT", while isSet() is false and the value is invalid.
    EXPECT_EQ(fx->variantParameter2()->label(), QStringLiteral("AMOUNT"));
    EXPECT_FALSE(fx->variantParameter2()->isSet());
    EXPECT_FALSE(fx->variantParameter2()->value().isValid());
    EXPECT_NEAR(fx->wetDryParameter()->value().toDouble(), 0.25, 1e-6);

    // Knob2Target says which of the two the knob acts on. Off lights the first; on moves the light
    // to the second, which is unset here, so neither is lit.
    EXPECT_TRUE(fx->variantParameter1()->ledOn());
    twoState("/Engine/Mixer/Channel1/DJFx/Knob2Target")->toggle(true);
    EXPECT_FALSE(fx->variantParameter1()->ledOn());
    EXPECT_FALSE(fx->variantParameter2()->ledOn()) << "an unset parameter shows no LED";

    // A dash written later has the same effect as one at the start: the first parameter becomes
    // unset and its label falls back to "BEATS".
    map->findProperty("/Engine/Mixer/Channel1/DJFx/VariantFirstParameter")->translator()->setStringValue("-");
    EXPECT_EQ(fx->variantParameter1()->label(), QStringLiteral("BEATS"));
    EXPECT_FALSE(fx->variantParameter1()->isSet());
    EXPECT_EQ(fx->color(), QColor(Qt::blue)) << "channel 1 in deck 1's colour";
    EXPECT_EQ(views->embeddedDJFx()->fx2()->color(), QColor(Qt::green));
}

// The colour goes through four states here: no channel assigned gives white, channel 1 alone deck
// 1's blue, both together white again, and channel 2 alone deck 2's green.
TEST_F(EmbeddedDJFx, TheSingleSectionIsWhiteUnlessAssignedToOneChannelAndSelectsForBoth)
{
    configure("QM23");
    EmbeddedDJFxViewInterface* fx = views->embeddedDJFx()->fx1();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(views->embeddedDJFx()->fx2(), nullptr);
    EXPECT_EQ(fx->color(), QColor(Qt::white));
    twoState("/Engine/Mixer/Channel1/DJFx/Assigned")->toggle(true);
    EXPECT_EQ(fx->color(), QColor(Qt::blue));
    twoState("/Engine/Mixer/Channel2/DJFx/Assigned")->toggle(true);
    EXPECT_EQ(fx->color(), QColor(Qt::white));
    twoState("/Engine/Mixer/Channel1/DJFx/Assigned")->toggle(false);
    EXPECT_EQ(fx->color(), QColor(Qt::green));

    // Channel 1 has the list open while channel 2 is the assigned one, yet the timeout triggers
    // Select on both.
    const int one = selects(1);
    const int two = selects(2);
    twoState("/Engine/Mixer/Channel1/DJFx/Selecting")->toggle(true);
    after(1000);
    EXPECT_GT(selects(1), one);
    EXPECT_GT(selects(2), two);
}

TEST_F(EmbeddedDJFx, AnEngineChangeOnAnotherThreadReachesTheViewOnTheGuiThreadInOrder)
{
    configure("QN32");
    EmbeddedDJFxViewInterface* fx = views->embeddedDJFx()->fx1();
    ASSERT_NE(fx, nullptr);
    std::vector<std::pair<bool, QThread*>> seen;
    // A direct connection runs the lambda on the emitting thread, so the recorded thread is the
    // one the view signals from.
    QObject::connect(fx, &EmbeddedDJFxViewInterface::enabledChanged, fx,
                     [&](bool on) { seen.emplace_back(on, QThread::currentThread()); }, Qt::DirectConnection);
    TwoStateTranslator* active = twoState("/Engine/Mixer/Channel1/DJFx/Active");
    // Three quick changes that end where the first one left off: a view that merely read the
    // latest state would report one, and the test wants on, off and on again.
    std::thread script([active] {
        active->toggle(true);
        active->toggle(false);
        active->toggle(true);
    });
    script.join();
    // The join makes it sound to read the vector here, and the event loop has not run since the
    // writes.
    EXPECT_TRUE(seen.empty()) << "nothing runs on the writer's thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 5000));
    EXPECT_EQ(seen[0].first, true);
    EXPECT_EQ(seen[1].first, false);
    EXPECT_EQ(seen[2].first, true);
    for (const auto& change : seen)
        EXPECT_EQ(change.second, qApp->thread());
}

// configure() is not used here, so the channels' DJFx properties do not exist. Both section views
// are then null, while their container and the splash screen's controller are still made.
TEST_F(EmbeddedDJFx, AMissingChannelPropertyLeavesOutThatViewOnly)
{
    guitest::setText(map.get(), "/Configuration/Name", QStringLiteral("QN32"));
    guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
    guitest::setText(map.get(), "/Configuration/DJFx", QStringLiteral("true"));
    flag("/Engine/Mixer/DJFxEnabled", true);
    // Capturing starts before the controller is built, since its constructor logs what is left
    // out.
    qm25test::MessageCapture log;
    ViewsController bare(map.get(), nullptr, nullptr, nullptr);
    ASSERT_NE(bare.embeddedDJFx(), nullptr);
    EXPECT_EQ(bare.embeddedDJFx()->fx1(), nullptr);
    EXPECT_EQ(bare.embeddedDJFx()->fx2(), nullptr);
    EXPECT_NE(bare.splashScreenController(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("left out")));
}

} // namespace
