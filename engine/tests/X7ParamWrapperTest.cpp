#include "StateTreeTestSupport.h"

#include <deck/controls/PropertyAccess.h>
#include <dsp/X7ParamWrapper.h>
#include <dsp/wzDSP.h>
#include <dsp/wzParameterType.h>

#include "statetree/StateNode.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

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

} // namespace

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
