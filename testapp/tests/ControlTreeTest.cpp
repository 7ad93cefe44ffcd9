// The control base: the child tree and its orders, placement, values and
// creation from descriptors.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::MakeControl;

struct ControlTree : testing::Test
{
    // The values are tab stop, z-order, clipping, x, y, width and height: here a clipping control
    // of 400 x 300 at the origin. Values left out keep their defaults.
    RCPtr<LControl> top = MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 300});
    // Reads the children one index at a time in the given order, so a pending re-sort happens
    // inside GetChild and the result shows the order callers see.
    std::vector<std::string> names(int order)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < top->GetChildCount(); ++i)
            out.push_back(top->GetChild(i, order)->GetName().GetCString());
        return out;
    }
};

TEST_F(ControlTree, SiblingNamesAreUniqueAndOrdersSortStably)
{
    qm25ta::AssertionRecorder assertions;
    // The first number is the tab stop and the second the z-order, chosen so that list, tab and
    // z-order all differ.
    auto a = MakeControl(top, "a", {2, 5});
    auto b = MakeControl(top, "b", {1, 0, false}); // does not clip
    auto c = MakeControl(top, "c", {1, 9});
    auto d = MakeControl(top, "d", {-1, -3});

    // A second "a" is refused and left without parent; the list is unchanged.
    auto dup = MakeControl(nullptr, "a");
    // The duplicate is created without a parent first, so that the name clash arises in SetParent
    // and its result can be checked.
    EXPECT_EQ(dup->SetParent(top), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("ControlBase/Control", 3191));
    EXPECT_EQ(dup->GetParent(), nullptr);
    EXPECT_EQ(names(LControl::kListOrder), (std::vector<std::string>{"a", "b", "c", "d"}));

    // The stops are d = -1, b = 1, c = 1 and a = 2; b stays ahead of c because it was added first.
    EXPECT_EQ(names(LControl::kTabOrder), (std::vector<std::string>{"d", "b", "c", "a"}))
        << "equal stops keep list order";
    // The clipping children sort by z as d = -3, a = 5, c = 9. b has z = 0 but comes after them
    // because it does not clip.
    EXPECT_EQ(names(LControl::kZOrder), (std::vector<std::string>{"d", "a", "c", "b"}))
        << "non-clipping last";
    // Of the four children only b was created as non-clipping.
    EXPECT_EQ(top->GetOverflowCount(), 1);

    // Re-sorted on the next ordered access after a change.
    c->SetZOrder(-10);
    // c moves from 9 to -10 and so passes d at -3, while b keeps its place behind the clipping
    // children.
    EXPECT_EQ(names(LControl::kZOrder), (std::vector<std::string>{"c", "d", "a", "b"}));
    // With four children the last valid index is 3. The next line uses a valid index with an order
    // number that does not exist; both throw rather than return null.
    EXPECT_THROW(top->GetChild(4, LControl::kListOrder), std::runtime_error);
    EXPECT_THROW(top->GetChild(0, 3), std::runtime_error);

    // Renaming: to the current name is a no-op, to a sibling's name fails.
    EXPECT_EQ(top->RenameChild(a, String("a")), 1);
    // Three outcomes are told apart: 1 for nothing to do, a failure for a name already taken and 0
    // for a rename that was carried out.
    EXPECT_EQ(top->RenameChild(a, String("b")), QF_E_FAIL);
    EXPECT_EQ(top->RenameChild(a, String("e")), 0);
    EXPECT_EQ(top->FindChildByName(String("e")), a);
}

TEST_F(ControlTree, BringToFrontPastTheLargestZRenumbers)
{
    // The largest z is already the highest int32_t, so "largest + 1" would overflow and the
    // siblings must be renumbered instead.
    auto a = MakeControl(top, "a", {0, INT32_MAX});
    auto b = MakeControl(top, "b", {0, 7});
    auto c = MakeControl(top, "c", {0, 3});
    EXPECT_EQ(c->BringToFront(), 0);
    // The other siblings are numbered from 1 in their old z-order, b (7) before a (INT32_MAX), and
    // the control brought forward gets the number of children, 3.
    EXPECT_EQ(c->GetLayout()->mZOrder, 3) << "n";
    EXPECT_EQ(b->GetLayout()->mZOrder, 1);
    EXPECT_EQ(a->GetLayout()->mZOrder, 2);
    EXPECT_EQ(b->BringToFront(), 0);
    // After the renumbering the largest z is c's 3, so there is room again and b simply gets 4
    // while the others keep their numbers.
    EXPECT_EQ(b->GetLayout()->mZOrder, 4) << "largest + 1";
    EXPECT_EQ(top->BringToFront(), 1) << "no parent";
}

TEST_F(ControlTree, PlacementFromTheLayout)
{
    auto fresh = MakeControl(top, "fresh");
    EXPECT_EQ(fresh->GetRect(), RectT<double>(0, 0, 16, 40))
        << "a fresh layout: 16 x 40 at the client origin";

    // The calculator rounds half away from zero on both edges.
    auto child = MakeControl(top, "child", {0, 0, true, 10.5, -2.5, 20.2, 7});
    // Edges are rounded, not sizes. Left 10.5 becomes 11 and right 30.7 becomes 31, so the width
    // is 20; top -2.5 becomes -3 and bottom 4.5 becomes 5, so the height is 8.
    EXPECT_EQ(child->GetRect(), RectT<double>(11, -3, 20, 8)) << "bottom edge R(4.5) = 5";
    // The snap of a computed rectangle floors both edges.
    EXPECT_EQ(SnapToWholePixels({10.4, 5.0, 20.3, 7.9}), RectT<double>(10, 5, 20, 7));

    // A sibling placed relative to an earlier one follows it.
    auto d = LControlDescriptor::Create("Control", "follower");
    // The reference is the sibling's name, a fraction of its extent and a fixed offset. With fresh
    // at 0 and 16 wide, x is 0 + 1.0 * 16 + 4 = 20.
    d->mLayoutRCPtr->mXPlacement.mPosition = {kRefPositionControl, String("fresh"), 1.0f, 4};
    auto follower = LControl::CreateInstance<LControl>(top, d);
    EXPECT_EQ(follower->GetRect().x, 20);
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    // The current placement is read first so that only the absolute position changes and the
    // docking and size are written back as they were.
    fresh->GetAxisPlacement(0, position, docked, size);
    position.mPosition.mAbs = 100;
    EXPECT_FALSE(fresh->SetAxisPlacement(0, position, docked, size));
    // fresh now starts at 100, so the same formula gives 100 + 16 + 4 = 120 without the follower
    // being touched directly.
    EXPECT_EQ(follower->GetRect().x, 120) << "later siblings recalculated";
    EXPECT_EQ(fresh->SetRectangle(fresh->GetRect()), 1) << "same rectangle";

    // Scroll offsets are whole pixels and notified.
    qm25ta::Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder(new qm25ta::NotificationRecorder(trace));
    recorder->Listen(top, {"NID_SCROLL_OFFSET_CHANGE"});
    // The return value is the offset as stored: halves round away from zero, 10.5 to 11 and -2.5
    // to -3.
    const PointT<double> stored = top->SetScrollOffset({10.5, -2.5});
    EXPECT_EQ(stored.x, 11);
    EXPECT_EQ(stored.y, -3);
    // Equals the offset already stored after rounding, so it must not add a second entry to the
    // trace.
    top->SetScrollOffset({11, -3});
    EXPECT_EQ(trace, (qm25ta::Trace{"top: NID_SCROLL_OFFSET_CHANGE"})) << "posted once, for the change only";

    // top belongs to the fixture and outlives the local trace, so listening ends while the trace
    // still exists.
    recorder->UnsubscribeAll();
}

TEST_F(ControlTree, ValuesClampMapAndNotify)
{
    qm25ta::AssertionRecorder assertions;
    qm25ta::Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder(new qm25ta::NotificationRecorder(trace));
    recorder->Listen(top, {"NID_VALUE_CHANGE"});
    // An out-of-range value is clamped and set, not refused; the assertion below is the only sign
    // that the input was too large.
    EXPECT_EQ(top->SetValue(1.5), 1.0);
    EXPECT_TRUE(assertions.Has("ControlBase/Control", 517));
    EXPECT_EQ(top->SetValue(1.0), 1.0);
    EXPECT_EQ(trace.size(), 1u) << "no notification when the clamped value is unchanged";
    // at() throws if no payload was recorded, where plain indexing would read past the end.
    auto* param = dynamic_cast<LValueParam*>(recorder->payloads.at(0).Get());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->normalizedValue, 1.0);

    // The first argument selects the mapping, 1 being the exponential one. It works with the ratio
    // of the bounds, which a lower bound of 0 does not allow.
    EXPECT_EQ(top->SetValueRange(1, 0, 10), QF_E_INVALIDARG) << "exponential needs positive bounds";
    ASSERT_EQ(top->SetValueRange(1, 20, 20000), 0);
    // Halfway on the exponential scale is the geometric mean: 20 * (20000 / 20)^0.5 = 20 * 31.62 =
    // 632.46.
    EXPECT_DOUBLE_EQ(top->NormalizedToValue(0.5), 632.4555320336758);
    EXPECT_DOUBLE_EQ(top->ValueToNormalized(632.4555320336758), 0.5);
    // With both bounds at 5 the range has no width to divide by, so any value maps to 0.
    top->SetValueRange(0, 5, 5);
    EXPECT_EQ(top->ValueToNormalized(123), 0) << "empty range";

    // Looks: the current look is the first weighted one.
    RCPtr<LControl> plain = MakeControl(nullptr, "plain", {0, 0, true, 0, 0, 16, 40, 0});
    for (int i = 0; i < 3; ++i)
        plain->AddLook(RCPtr<LLook>(new LLook));
    plain->SetValueAt(1, false, 0.5f);
    plain->SetValueAt(2, false, 1.0f);
    // Look 1 at weight 0.5 wins over look 2 at 1.0: position in the list decides, not the larger
    // weight. Index -1 asks for the current look.
    EXPECT_EQ(plain->GetLook(-1), plain->GetLook(1));
    // Selecting gives the chosen look full weight and takes the weight from the others, so look 1
    // drops from 0.5 to 0.
    plain->SelectLook(2);
    EXPECT_EQ(plain->GetLookWeight(1), 0.0f);
    EXPECT_EQ(plain->GetLookWeight(2), 1.0f);
    // Three looks were added, so 2 is the last valid index.
    EXPECT_EQ(plain->SetValueAt(3, false, 1), QF_E_INVALIDARG);

    recorder->UnsubscribeAll();
}

TEST_F(ControlTree, CreationFromDescriptors)
{
    qm25ta::Trace trace;
    auto parentDesc = LControlDescriptor::Create("Panel", "panel");
    // Passing the parent descriptor hooks the child into it; creating the panel later walks these
    // children.
    auto deferred = LControlDescriptor::Create("Control", "later", parentDesc);
    // The blanks and capitals are deliberate: the flag must be recognised regardless of both.
    deferred->mCreateParamsRCPtr = LStringTable::Create({{"DEFER_CREATE", String(" TRUE ")}});
    auto valued = LControlDescriptor::Create("Control", "knob", parentDesc);
    valued->mCreateParamsRCPtr = LStringTable::Create({{"INITIAL_VALUE", String("0.25")}});
    auto bad = LControlDescriptor::Create("Control", "bad", parentDesc);
    bad->mCreateParamsRCPtr = LStringTable::Create({{"INITIAL_VALUE", String("loud")}});
    auto stop = LControlDescriptor::Create("Control", "stop", parentDesc);
    stop->mLayoutRCPtr->mTabStop = -1;
    // Children are created by class name through the shared factory, so "Control" must be
    // registered before the panel is made. The panel itself comes straight from CreateInstance and
    // needs no entry.
    LControlFactory::Get().RegisterControlClass(String("Control"), &LControl::CreateInstance<LControl>);

    RCPtr<LControl> panel = LControl::CreateInstance<LControl>(top, parentDesc);
    EXPECT_EQ(panel->FindChildByName(String("later")), nullptr) << "deferred";
    EXPECT_EQ(panel->FindChildByName(String("knob"))->GetValue(), 0.25);
    EXPECT_EQ(panel->FindChildByName(String("bad"))->GetValue(), 0.0) << "not a number: value unchanged";
    EXPECT_TRUE(panel->FindChildByName(String("stop"))->IsNotFocusable(false)) << "negative tab stop";
    EXPECT_FALSE(panel->FindChildByName(String("knob"))->IsNotFocusable(false));

    // The first request to show a deferred child creates it from its descriptor and attaches it to
    // the panel.
    RCPtr<LControl> later = panel->ShowChild(String("later"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetParent(), panel);
    EXPECT_EQ(panel->HideChild(String("later")), 1) << "a deferred child is removed";
    EXPECT_EQ(panel->FindChildByName(String("later")), nullptr);
    // later still holds the removed control, so its address cannot be reused and the comparison
    // really shows a new object.
    EXPECT_NE(panel->ShowChild(String("later")), later) << "created anew";

    // A re-applied skin keeps a disabled control disabled.
    RCPtr<LControl> knob = panel->FindChildByName(String("knob"));
    knob->SetEnabled(false);
    knob->ApplyDescriptor(valued);
    EXPECT_FALSE(knob->IsEnabled(false));

    // The factory is shared by the whole program; emptying it keeps this registration out of other
    // tests.
    LControlFactory::Get().Clear();
}

} // namespace

namespace {

TEST_F(ControlTree, BadInputIsRefusedAndChangesNothing)
{
    qm25ta::AssertionRecorder assertions;
    // A creator that makes nothing: the child is missing, the parent logs it.
    LControlFactory::Get().RegisterControlClass(
        String("NullClass"),
        [](const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&) { return RCPtr<LControl>(); });
    auto parentDesc = LControlDescriptor::Create("Panel", "panel");
    // The result is not needed, since the parent descriptor refers to the child.
    LControlDescriptor::Create("NullClass", "ghost", parentDesc);
    RCPtr<LControl> panel = LControl::CreateInstance<LControl>(top, parentDesc);
    LControlFactory::Get().Clear();
    EXPECT_EQ(panel->GetChildCount(), 0);
    EXPECT_TRUE(assertions.Has("ControlBase/Control", 4784));

    // Weights outside 0..1 are not stored.
    panel->AddLook(RCPtr<LLook>(new LLook));
    // Brings look 0 to weight 1.0, so the check below can tell a rejected 1.5 from a stored or
    // clamped one only together with the recorded assertion.
    panel->SelectLook(0);
    // The call returns 0 even though the weight is not stored, so callers learn of the bad value
    // only through the assertion.
    EXPECT_EQ(panel->SetValueAt(0, false, 1.5f), 0);
    EXPECT_EQ(panel->GetLookWeight(0), 1.0f);
    EXPECT_TRUE(assertions.Has("ControlBase/Control", 4292));

    // Axes other than 0 and 1.
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    // A bad axis is reported differently by each method: an invalid-argument code here, a general
    // failure from StartGrow and plain false from GetDocking.
    EXPECT_EQ(panel->GetAxisPlacement(2, position, docked, size), QF_E_INVALIDARG);
    EXPECT_TRUE(assertions.Has("ControlBase/ControlDescriptor.h", 217));
    EXPECT_EQ(panel->StartGrow(5), QF_E_FAIL);
    EXPECT_EQ(panel->GetDocking(7), false);

    // Child indices out of range.
    auto a = MakeControl(top, "a");
    // top has two children by now, panel and a, so index 0 is valid and 9 is not; one bad index is
    // enough to refuse the swap.
    EXPECT_EQ(top->SwapChildren(0, 9, false), QF_E_INVALIDARG);
    EXPECT_EQ(top->GetChild(0)->GetName(), String("panel")) << "nothing swapped";
    EXPECT_EQ(top->IndexOfChild(panel.Get(), LControl::kZOrder), 0);
    // a has no children at all, so its sibling panel is not found in it; the search covers own
    // children, not the parent's.
    EXPECT_EQ(a->IndexOfChild(panel.Get(), LControl::kListOrder), -1) << "not a child";
}

} // namespace
