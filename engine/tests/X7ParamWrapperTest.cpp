// The parameter wrapper between a unit and a control's properties: what each kind shows, which
// way values go, the idle pass, and the cut of a binding that feeds itself.

#include "core/tests/StateTreeTestSupport.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzParameterType.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/nodes/X7ParamWrapper.h>

#include "core/statetree/StateNode.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

#include <functional>

using namespace deckprops;

// A unit of five rows with a three-text list and an untyped row.
namespace listunit {

wzParameterTypeString threeTexts("A|X|B");
wzParameterTypeFloat plain("%.2f", "", 0.0f, 1.0f);

const wzParameterDescription rows[] = {
    {0, "Switch", 0, 0.7f, "Switch", &threeTexts, nullptr, 0},
    {1, "Choice", 0, 0.0f, "Choice", &threeTexts, nullptr, 0},
    {2, "Amount", 0, 0.5f, "Amount", &plain, nullptr, 0},
    {3, "Pitch", 0, 0.5f, "Pitch", &plain, nullptr, 0},
    {4, "Untyped", 0, 0.0f, "Untyped", nullptr, nullptr, 0},
};

struct Unit : wzDSP
{
    Unit() : wzDSP(nullptr, nullptr) { initParameters(rows, 5, 5); }
};

struct NodeHolder
{
    NodeHolder() { registerMappingTranslators(); }
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<StateNode> node = vey::makeRefcounted<StateNode>(nullptr, "Node", map);
};

// A control node with the wrapper over a unit of five parameters.
struct Rig : NodeHolder, X7ParamWrapper
{
    Rig() : X7ParamWrapper(node.get()) { setParameter(&unit); }
    // The unit dies before the wrapper's base: leave it while it lives.
    ~Rig() override { setParameter(nullptr); }
    Property* make(int index, const char* name, int kind, int options = StateNode::Observe,
                   bool follow = false, const QStringList& labels = {})
    {
        return createParameterState(index, name, options, UnitDefault, follow, kind, labels).get();
    }
    void set(Property* property, float value)
    {
        dynamic_cast<ExternalControllerTranslator*>(property->translator().get())->setValue(value, 0, 0);
        parameterChanged(property);
    }

    Unit unit;
};

TEST(X7ParamWrapperTest, PropertiesTakeTheUnitsValuesAndSendTheirOwn)
{
    Rig rig;
    // The descriptor's default decides the switch: 0.7 is on.
    Property* onOff = rig.make(0, "Switch", X7ParamWrapper::OnOff);
    ASSERT_TRUE(onOff);
    EXPECT_TRUE(isOn(onOff));
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(0), 1.0f);

    // Hidden entries leave the screen, and the entry shown second is the unit's third step.
    Property* choice =
        rig.make(1, "Choice", X7ParamWrapper::ValueList, StateNode::Observe, false, {"A", "---", "B"});
    ASSERT_TRUE(choice);
    EXPECT_EQ(entries(choice), (QStringList{"A", "B"}));
    setSelectedIndex(choice, 1);
    rig.parameterChanged(choice);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(1), threeTexts.fromIndex(2));

    // The pitch knob's curve: the middle stays, the ends stay, 0.625 sends 0.75.
    Property* pitch = rig.make(3, "Pitch", X7ParamWrapper::Semitones24);
    const std::pair<float, float> curve[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.625f, 0.75f}, {0.0f, 0.0f}};
    for (const auto& [knob, sent] : curve) {
        rig.set(pitch, knob);
        EXPECT_NEAR(rig.unit.getParameterValue(3), sent, 1e-6f) << knob;
    }
    // Nothing without a type, and nothing for a kind the wrapper does not build.
    EXPECT_FALSE(rig.make(4, "Untyped", X7ParamWrapper::Percent2));
    EXPECT_FALSE(rig.make(2, "Bilinear", 4));
}

TEST(X7ParamWrapperTest, UnitChangesReachThePropertyAsBound)
{
    Rig rig;
    Property* followed = rig.make(2, "Amount", X7ParamWrapper::Percent2, StateNode::Observe, true);
    Property* shown = rig.make(3, "Pitch", X7ParamWrapper::Percent2, StateNode::Observe, false);
    // Within half a percent is the same value; beyond it the property follows.
    rig.unit.setParameterValue(2, 0.502f);
    EXPECT_FLOAT_EQ(normalized(followed), 0.5f);
    rig.unit.setParameterValue(2, 0.503f);
    EXPECT_FLOAT_EQ(normalized(followed), 0.503f);
    // A plain set does not reach a binding that does not follow; a report does.
    rig.unit.setParameterValue(3, 0.9f);
    EXPECT_FLOAT_EQ(normalized(shown), 0.5f);
    rig.unitNotified(&rig.unit, 2, 3, 0.9f, 0, 0);
    EXPECT_FLOAT_EQ(normalized(shown), 0.9f);
    // A read-only property never writes the unit.
    Property* report = rig.make(2, "Report", X7ParamWrapper::Percent2, X7ParamWrapper::ReadOnly, true);
    rig.set(report, 0.1f);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(2), 0.503f);
}

TEST(X7ParamWrapperTest, AChangeThatFeedsItselfIsCutOff)
{
    // A unit that answers every value with a property change of its own, as a two-way binding
    // that never settles does.
    struct Echo : Unit
    {
        X7ParamWrapper* wrapper = nullptr;
        Property* property = nullptr;
        int calls = 0;
        void setParameterValue(int index, float value) override
        {
            wzDSP::setParameterValue(index, value);
            if (++calls > 1000)
                return;
            dynamic_cast<ExternalControllerTranslator*>(property->translator().get())
                ->setValue(value > 0.5f ? 0.25f : 0.75f, 0, 0);
            wrapper->parameterChanged(property);
        }
    };
    NodeHolder holder;
    Echo unit;
    X7ParamWrapper wrapper(holder.node.get());
    wrapper.setParameter(&unit);
    Property* amount =
        wrapper.createParameterState(2, "Amount", StateNode::Observe, 0.5f, false, X7ParamWrapper::Percent2)
            .get();
    ASSERT_TRUE(amount);
    unit.wrapper = &wrapper;
    unit.property = amount;
    unit.calls = 0;
    dynamic_cast<ExternalControllerTranslator*>(amount->translator().get())->setValue(0.9f, 0, 0);
    wrapper.parameterChanged(amount);
    EXPECT_LE(unit.calls, 45) << "cut after about forty nested changes";
    EXPECT_GE(unit.calls, 40);
}
} // namespace listunit

// A unit whose percent row echoes every write.
namespace echounit {

wzParameterTypeOnOff onOff;
wzParameterTypePercent percent;
wzParameterTypeString slopes("2 Poles|4 Poles|6 Poles|8 Poles");

const wzParameterDescription rows[] = {
    {0, "Switch", 0, 0.7f, "Switch", &onOff, nullptr, 0},
    {1, "Slope", 0, 0.0f, "Slope", &slopes, nullptr, 0},
    {2, "Amount", 0, 0.5f, "Amount", &percent, nullptr, 0},
    {3, "Flip", 0, 0.0f, "Flip", &percent, nullptr, 0},
};

// A unit whose "Flip" stores a little more than it is given and, like a script bound to it,
// answers every write with another change of the property at once.
struct Unit : wzDSP
{
    Unit() : wzDSP(nullptr, nullptr) { initParameters(rows, 4, 4); }
    void setParameterValue(int index, float value) override
    {
        wzDSP::setParameterValue(index, index == 3 ? value + 0.02f : value);
        if (index == 3 && onFlip)
            onFlip();
    }
    std::function<void()> onFlip;
};

// The control: every observed change goes to the wrapper.
struct Control : RefcountedStateNode, X7ParamWrapper
{
    explicit Control(const vey::refptr<StateMap>& map)
        : RefcountedStateNode(nullptr, "Control", map), X7ParamWrapper(this)
    {
    }
    void stateChanged(Property* property) override { parameterChanged(property); }
};

struct Translators
{
    Translators() { registerMappingTranslators(); }
};

struct WrapperRig
{
    WrapperRig() { control->setParameter(&unit); }
    ~WrapperRig()
    {
        control->setParameter(nullptr);
        control->detach(false);
    }
    Translators translators;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    Unit unit;
    vey::refptr<Control> control = vey::makeRefcounted<Control>(map);
};

TEST(X7ParamWrapperTest, KindsShowTheUnitAndWriteBack)
{
    WrapperRig rig;
    Control& c = *rig.control;
    // No descriptor, or a list kind over a type without texts: no property.
    EXPECT_FALSE(c.createParameterState(9, "Missing", StateNode::Observe, X7ParamWrapper::UnitDefault, true,
                                        X7ParamWrapper::OnOff));
    EXPECT_FALSE(c.createParameterState(2, "NotAList", StateNode::Observe, X7ParamWrapper::UnitDefault, true,
                                        X7ParamWrapper::ValueList));

    // The unit's default 0.7 reads as on.
    Property* sw =
        c.createParameterState(0, "Switch", StateNode::Observe, -1000.0f, true, X7ParamWrapper::OnOff).get();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(isOn(sw));
    setOn(sw, false);
    EXPECT_EQ(rig.unit.getParameterValue(0), 0.0f);

    // Labels hide "---" entries; the shown entry maps to the type's step under its label.
    Property* slope = c.createParameterState(1, "Slope", StateNode::Observe, X7ParamWrapper::UnitDefault,
                                             true, X7ParamWrapper::ValueList, {"A", "---", "B", "C"})
                          .get();
    ASSERT_TRUE(slope);
    EXPECT_EQ(entries(slope), (QStringList{"A", "B", "C"}));
    setSelectedIndex(slope, 1);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(1), slopes.fromIndex(2));

    // A read-only binding shows the unit and never writes it.
    Property* amount = c.createParameterState(2, "Amount", StateNode::Observe | X7ParamWrapper::ReadOnly,
                                              X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Percent2)
                           .get();
    ASSERT_TRUE(amount);
    EXPECT_FLOAT_EQ(normalized(amount), 0.5f);
    setNormalized(amount, 0.9f);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(2), 0.5f);

    // The unit's current values as text (the slope is on its third step), number and unit apart.
    EXPECT_EQ(X7ParamWrapper::parameterValueText(&rig.unit, 1), QStringLiteral("6 Poles"));
    EXPECT_EQ(X7ParamWrapper::parameterValueText(&rig.unit, 2) +
                  X7ParamWrapper::parameterUnitText(&rig.unit, 2),
              c.parameterText(2, 0.5f).remove(QLatin1Char(' ')));
    EXPECT_TRUE(X7ParamWrapper::parameterValueText(&rig.unit, 9).isEmpty());
    EXPECT_TRUE(X7ParamWrapper::parameterUnitText(nullptr, 0).isEmpty());
}

TEST(X7ParamWrapperTest, NotificationsFollowByTypeAndTolerance)
{
    WrapperRig rig;
    Control& c = *rig.control;
    Property* amount = c.createParameterState(2, "Amount", StateNode::Observe, X7ParamWrapper::UnitDefault,
                                              false, X7ParamWrapper::Percent2)
                           .get();
    ASSERT_TRUE(amount);
    // Without the follow flag a plain set leaves the property; a change notification updates it.
    rig.unit.setParameterValue(2, 0.8f);
    EXPECT_FLOAT_EQ(normalized(amount), 0.5f);
    c.parameterNotification(&rig.unit, 2, 2, 0.8f);
    EXPECT_FLOAT_EQ(normalized(amount), 0.8f);
    // Changes under half a percent of the value are not written back.
    struct Case
    {
        float unit;
        float shown;
    } cases[] = {{0.502f, 0.5f}, {0.503f, 0.503f}};
    for (const Case& k : cases) {
        setNormalized(amount, 0.5f);
        rig.unit.wzDSP::setParameterValue(2, k.unit);
        c.parameterNotification(&rig.unit, 2, 2, k.unit);
        EXPECT_NEAR(normalized(amount), k.shown, 1e-6) << k.unit;
    }
    // Another unit's notifications are not this binding's.
    const float shown = normalized(amount);
    Unit other;
    other.setParameterValue(2, 0.1f);
    c.parameterNotification(&other, 2, 2, 0.1f);
    EXPECT_FLOAT_EQ(normalized(amount), shown);
}

TEST(X7ParamWrapperTest, ABindingThatFeedsItselfIsCut)
{
    WrapperRig rig;
    Control& c = *rig.control;
    Property* flip = c.createParameterState(3, "Flip", StateNode::Observe, X7ParamWrapper::UnitDefault, false,
                                            X7ParamWrapper::Percent2)
                         .get();
    ASSERT_TRUE(flip);
    int writes = 0;
    rig.unit.onFlip = [&] {
        ++writes;
        c.parameterChanged(flip);
    };
    setNormalized(flip, 0.1f);
    EXPECT_TRUE(c.panicking());
    EXPECT_EQ(writes, 41);
    // The chain has unwound: the next change clears the cut, the one after reaches the unit.
    rig.unit.onFlip = nullptr;
    setNormalized(flip, 0.5f);
    EXPECT_FALSE(c.panicking());
    setNormalized(flip, 0.7f);
    EXPECT_NEAR(rig.unit.getParameterValue(3), 0.72f, 1e-6);
}

} // namespace echounit

// A drum sequencer's kind of unit: rows whose property follows their description, and that
// the unit moves on its own between the control's idle passes.
namespace describedunit {

wzParameterTypeString offOn("Off|On");
wzParameterTypeString grid("1/4|1/8|1/16|1/32");
wzParameterTypeInt bars("%d", "", 1, 16);
wzParameterTypeFloat swing("%.2f", "", 0.0f, 1.0f);

const wzParameterDescription rows[] = {
    {0, "Record", 0, 0.0f, "Record", &offOn, nullptr, 0},
    {1, "Grid", 0, 0.0f, "Grid", &grid, nullptr, 0},
    {2, "Bar", 0, 0.0f, "Bar", &bars, nullptr, 0},
    {3, "Swing", 0, 0.25f, "Swing", &swing, nullptr, 0},
};

struct Unit : wzDSP
{
    Unit() : wzDSP(nullptr, nullptr) { initParameters(rows, 4, 4); }
};

struct Control : RefcountedStateNode, X7ParamWrapper
{
    explicit Control(const vey::refptr<StateMap>& map)
        : RefcountedStateNode(nullptr, "Control", map), X7ParamWrapper(this)
    {
    }
    void stateChanged(Property* property) override { parameterChanged(property); }
};

struct Rig
{
    Rig() { control->setParameter(&unit); }
    ~Rig()
    {
        control->setParameter(nullptr);
        control->detach(false);
    }
    Property* make(int index, const char* name, float initial = X7ParamWrapper::UnitDefault)
    {
        return control
            ->createParameterState(index, name, StateNode::Observe, initial, false, X7ParamWrapper::Described)
            .get();
    }
    echounit::Translators translators;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    Unit unit;
    vey::refptr<Control> control = vey::makeRefcounted<Control>(map);
};

TEST(X7ParamWrapperTest, DescribedRowsTakeTheirShapeAndTheIdlePassShowsTheUnitsOwnMoves)
{
    Rig rig;
    rig.unit.setParameterValue(2, 4.0f / 15.0f); // the unit is ahead of its default: bar 5
    Property* record = rig.make(0, "Record");
    Property* grid = rig.make(1, "Grid");
    Property* bar = rig.make(2, "Bar");
    Property* amount = rig.make(3, "Swing", 0.5f);
    ASSERT_TRUE(record && grid && bar && amount);
    EXPECT_FALSE(isOn(record));
    EXPECT_EQ(entries(grid), (QStringList{"1/4", "1/8", "1/16", "1/32"}));
    EXPECT_EQ(integer(bar), 5);
    // A given initial value is what the unit plays.
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(3), 0.5f);

    // Edits reach the unit in its own scale.
    setOn(record, true);
    setSelectedIndex(grid, 2);
    setInteger(bar, 16);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(0), 1.0f);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(1), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(2), 1.0f);

    // The unit moves on its own (as on the audio thread, without a report): nothing shows
    // until the idle pass, which shows it without writing a rounded value back.
    rig.unit.wzDSP::setParameterValue(1, 0.4f);
    rig.unit.wzDSP::setParameterValue(2, 2.0f / 15.0f);
    EXPECT_EQ(selectedIndex(grid), 2);
    rig.control->idle();
    EXPECT_EQ(selectedIndex(grid), 1);
    EXPECT_EQ(integer(bar), 3);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(1), 0.4f);
}

TEST(X7ParamWrapperTest, WithoutAUnitOnlyADescribedPropertyIsMadeAndItStaysUnbound)
{
    Rig rig;
    rig.control->setParameter(nullptr);
    EXPECT_FALSE(rig.control->createParameterState(3, "Plain", StateNode::Observe, 0.3f, false,
                                                   X7ParamWrapper::Percent2));
    Property* loose = rig.make(3, "Loose", 0.3f);
    ASSERT_TRUE(loose);
    EXPECT_FLOAT_EQ(normalized(loose), 0.3f);
    setNormalized(loose, 0.9f);
    EXPECT_FALSE(rig.control->parameterChanged(loose));
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(3), 0.25f);
}

} // namespace describedunit
