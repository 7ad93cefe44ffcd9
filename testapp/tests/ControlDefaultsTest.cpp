// What a control that overrides nothing does: the base class's defaults that
// labels, panels, scroll views and the test views share.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/ScrollBar.h"
#include "QFFramework/Controls/ScrollView.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QF;

// Checks what a control does when it overrides nothing: refusing bad value ranges, refusing edits,
// leaving input unhandled and passing the wheel upwards. The fixture makes a 400 by 400 panel the
// root of a fresh window, and each test hangs its own controls under that panel. Where the base
// class should complain, an AssertionRecorder must already be alive when the call is made, and the
// source name and number it recorded are compared.
struct ControlDefaults : testing::Test
{
    ControlDefaults()
    {
        window = LRootWindow::Create();
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
    }
    // Members are destroyed in reverse order, top before window, so the root is detached here
    // while both are still held.
    ~ControlDefaults() override { window->SetRootControl(nullptr); }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(ControlDefaults, ARefusedValueRangeKeepsThePreviousOne)
{
    RCPtr<LControl> control = qm25ta::MakeControl(top, "plain");
    ASSERT_EQ(control->SetValueRange(1, 20, 20000), 0);
    const double middle = control->NormalizedToValue(0.5);
    struct Range
    {
        int32_t mapping;
        double minimum, maximum;
    };
    // The first two give mapping 1 a zero and a negative bound; the last two have ordinary bounds,
    // so there the mapping itself is refused.
    for (const Range& bad : {Range{1, 0, 10}, Range{1, 10, -1}, Range{2, 1, 2}, Range{-1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << bad.mapping << " " << bad.minimum << " " << bad.maximum);
        // A new recorder for each range, so an assertion from an earlier pass cannot satisfy the
        // check below.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(control->SetValueRange(bad.mapping, bad.minimum, bad.maximum), QF_E_INVALIDARG);
        EXPECT_TRUE(assertions.Has("ControlBase/Control", 216));
        EXPECT_DOUBLE_EQ(control->NormalizedToValue(0.5), middle) << "the previous range stays";
    }
    EXPECT_EQ(control->SetValueRange(0, -5, -50), 0) << "linear takes any bounds";
    // Halfway between -5 and -50: (-5 - 50) / 2 = -27.5, so a descending range is kept as given.
    EXPECT_DOUBLE_EQ(control->NormalizedToValue(0.5), -27.5);
}

TEST_F(ControlDefaults, EditingMustBeAskedForFirst)
{
    RCPtr<LControl> control = qm25ta::MakeControl(top, "plain");
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(control->CanPerformEdit(1), 0);
    EXPECT_TRUE(assertions.Has("ControlBase/Control", 586));
    try {
        control->PerformEdit(1);
        ADD_FAILURE() << "a control without editing throws";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Logic Error : LControl::PerformEdit must be overridden :  : "
                               "ControlBase/Control : Line 591");
    }
}

TEST_F(ControlDefaults, UnhandledInputAndUnboundedExtent)
{
    RCPtr<LControl> control = qm25ta::MakeControl(top, "plain");
    RCPtr<LMouseWheelParam> wheel(new LMouseWheelParam({1, 1}, 0, 0));
    EXPECT_EQ(control->HandleVerticalWheel(wheel), 1);
    EXPECT_EQ(control->HandleHorizontalWheel(wheel), 1);
    EXPECT_EQ(control->ProcessKey(nullptr), 1);
    const RectT<double> extent = control->GetAutoScrollArea();
    // 4503599627370496 is 2 to the power 52, up to which a double still holds half steps exactly.
    EXPECT_EQ(extent, RectT<double>(0, 0, 4503599627370496.0, 4503599627370496.0));
}

TEST_F(ControlDefaults, AWheelOnALabelReachesItsScrollView)
{
    auto d = LControlDescriptor::Create(String("Control"), String("view"));
    LLayoutDescriptor& l = *d->mLayoutRCPtr;
    l.mXSize.mAbs = 200;
    l.mYSize.mAbs = 200;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u));
    d->mCreateFunction = &LControl::CreateInstance<LScrollView>;
    auto bar = LControlDescriptor::Create(String("Control"), String("vBar"), d);
    bar->mLayoutRCPtr->mXPlacement.mPosition.mAbs = 180;
    bar->mLayoutRCPtr->mXSize.mAbs = 20;
    bar->mLayoutRCPtr->mYSize.mAbs = 200;
    bar->mLayoutRCPtr->mXIsDocked = bar->mLayoutRCPtr->mYIsDocked = true;
    bar->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u));
    bar->mCreateFunction = &LControl::CreateInstance<LScrollbar>;
    qm25ta::AssertionRecorder assertions; // a bar without parts of its own
    // The returned reference is a temporary that ends with this statement, so the raw pointer
    // relies on the control tree to keep the view alive.
    auto* view = dynamic_cast<LScrollView*>(LControlFactory::Get().CreateChildControl(d, top).Get());
    ASSERT_NE(view, nullptr);
    // 1000 high in a 200 high view leaves 800 to scroll; without that excess the offset could not
    // grow.
    view->SetClientExtent(200, 1000);
    RCPtr<LControl> label = qm25ta::MakeControl<LLabel>(RCPtr<LControl>(view), "label");

    EXPECT_EQ(label->OnWheel(RCPtr<LMouseWheelParam>(new LMouseWheelParam({5, 5}, 0, 0))), 0);
    EXPECT_GT(view->GetScrollOffset().y, 0) << "the label passes the wheel on";
}

} // namespace
