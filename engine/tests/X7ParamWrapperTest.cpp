// The parameter wrapper between a unit and a control's properties: what each kind shows, which
// way values go, and the cut of a binding that feeds itself.

#include <sampler/X7ParamWrapper.h>

#include "StateTreeTestSupport.h"

#include <deck/controls/PropertyAccess.h>
#include <dsp/wzDSP.h>
#include <dsp/wzParameterType.h>

#include "statetree/StateNode.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

#include <functional>

using namespace deckprops;

namespace {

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

} // namespace

TEST(X7ParamWrapper, KindsShowTheUnitAndWriteBack)
{
    WrapperRig rig;
    Control& c = *rig.control;
    // No descriptor, or a list kind over a type without texts: no property.
    EXPECT_FALSE(c.createParameterState(9, "Missing", StateNode::Observe, X7ParamWrapper::UnitDefault, true,
                                        X7ParamWrapper::OnOff));
    EXPECT_FALSE(c.createParameterState(2, "NotAList", StateNode::Observe, X7ParamWrapper::UnitDefault, true,
                                        X7ParamWrapper::List));

    // The unit's default 0.7 reads as on.
    Property* sw =
        c.createParameterState(0, "Switch", StateNode::Observe, -1000.0f, true, X7ParamWrapper::OnOff).get();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(isOn(sw));
    setOn(sw, false);
    EXPECT_EQ(rig.unit.getParameterValue(0), 0.0f);

    // Labels hide "---" entries; the shown entry maps to the type's step under its label.
    Property* slope = c.createParameterState(1, "Slope", StateNode::Observe, X7ParamWrapper::UnitDefault,
                                             true, X7ParamWrapper::List, {"A", "---", "B", "C"})
                          .get();
    ASSERT_TRUE(slope);
    EXPECT_EQ(entries(slope), (QStringList{"A", "B", "C"}));
    setSelectedIndex(slope, 1);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(1), slopes.fromIndex(2));

    // A read-only binding shows the unit and never writes it.
    Property* amount = c.createParameterState(2, "Amount", StateNode::Observe | X7ParamWrapper::ReadOnly,
                                              X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Percent)
                           .get();
    ASSERT_TRUE(amount);
    EXPECT_FLOAT_EQ(normalized(amount), 0.5f);
    setNormalized(amount, 0.9f);
    EXPECT_FLOAT_EQ(rig.unit.getParameterValue(2), 0.5f);
}

TEST(X7ParamWrapper, NotificationsFollowByTypeAndTolerance)
{
    WrapperRig rig;
    Control& c = *rig.control;
    Property* amount = c.createParameterState(2, "Amount", StateNode::Observe, X7ParamWrapper::UnitDefault,
                                              false, X7ParamWrapper::Percent)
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

TEST(X7ParamWrapper, ABindingThatFeedsItselfIsCut)
{
    WrapperRig rig;
    Control& c = *rig.control;
    Property* flip = c.createParameterState(3, "Flip", StateNode::Observe, X7ParamWrapper::UnitDefault, false,
                                            X7ParamWrapper::Percent)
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
