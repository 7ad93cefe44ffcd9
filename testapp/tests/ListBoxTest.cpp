// The list box over a template row: virtual rows, the item store and its
// invariants, mouse and key selection, and menu mode.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ScrollBar.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace QF;
using qm25ta::Trace;

// Exercises the list box through a real window and control tree: lists are built from descriptors,
// filled with items, and then driven by calls, mouse events or keys. The descriptor of a list
// carries a template row, from which the list makes just enough row controls to fill its height,
// and these are bound to whichever items are in view. Tests read the outcome from the list's
// indices, from its row controls and from the trace, to which the recorder adds the notifications
// a test listens for. The geometry is shared by all of them: Click and many expected numbers rest
// on a list 140 high with rows of 14.
struct ListBoxFixture : testing::Test
{
    ListBoxFixture()
    {
        window = LRootWindow::Create();
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    // The recorder writes into the trace, which is a member of this fixture, so it is unsubscribed
    // before anything is torn down.
    ~ListBoxFixture() override
    {
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
    }
    // Describes a control with a fixed place and size. The class name is the same for all, so
    // callers choose the real class through mCreateFunction. Look i gets the colour 0xFF000001 +
    // i, which keeps the looks distinct.
    static RCPtr<LControlDescriptor> Box(const char* name, double x, double y, double w, double h, int looks,
                                         const RCPtr<LControlDescriptor>& parent = nullptr)
    {
        auto d = LControlDescriptor::Create(String("Control"), String(name), parent);
        LLayoutDescriptor& l = *d->mLayoutRCPtr;
        l.mXPlacement.mPosition.mAbs = x;
        l.mYPlacement.mPosition.mAbs = y;
        l.mXSize.mAbs = w;
        l.mYSize.mAbs = h;
        for (int i = 0; i < looks; ++i)
            d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF000000u | static_cast<uint32_t>(i + 1)));
        return d;
    }
    // A list 100 x 140 at (x, y) whose template rows are `rowHeight` high.
    RCPtr<LListBox> List(const RCPtr<LControl>& parent, double x = 0, double y = 0, double rowHeight = 14,
                         const LStringTable::Map& strings = {})
    {
        auto d = Box("list", x, y, 100, 140, 3);
        // The rows need 14 looks because a row's state chooses its look by index; the tests below
        // expect indices up to 11.
        auto row = Box("templateItem", 0, 0, 100, rowHeight, 14, d);
        row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
        d->mCreateFunction = &LControl::CreateInstance<LListBox>;
        // Registered before the list is created, since the list takes its items from the table at
        // creation. The table stays in the factory until a test clears it.
        if (!strings.empty())
            LControlFactory::Get().RegisterStringTable(String("Control|list"), LStringTable::Create(strings));
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, parent);
        // A control of another class gives a null pointer here, which the tests check before they
        // use the list.
        return RCPtr<LListBox>(dynamic_cast<LListBox*>(c.Get()));
    }
    // A scroll bar of the list, fixed in place while the rows scroll.
    static RCPtr<LControlDescriptor> Bar(const char* name, double x, double y, double w, double h,
                                         const RCPtr<LControlDescriptor>& list)
    {
        auto bar = Box(name, x, y, w, h, 1, list);
        bar->mLayoutRCPtr->mXIsDocked = bar->mLayoutRCPtr->mYIsDocked = true;
        bar->mCreateFunction = &LControl::CreateInstance<LScrollbar>;
        return bar;
    }
    void Fill(LListBox& list, std::initializer_list<const char*> texts)
    {
        // Inserting at the current count appends, and InsertItem returns the new index, which
        // SetItemText then needs.
        for (const char* t : texts)
            list.SetItemText(
                static_cast<uint32_t>(list.InsertItem(static_cast<uint32_t>(list.GetItemCount()), nullptr)),
                String(t));
    }
    // A set drops the order in which items were selected, so comparisons here are about membership
    // only.
    std::set<uint32_t> Selected(LListBox& list)
    {
        const auto& v = list.GetSelectedIndices();
        return {v.begin(), v.end()};
    }
    // Presses and releases at one point inside the item's row: item 5 gives y 75, within the row
    // from 70 to 84. This holds only for a list at the window's origin, with rows of 14 and not
    // scrolled.
    void Click(int item, uint32_t modifiers)
    {
        const PointT<int> p{10, item * 14 + 5};
        window->ProcessMouseButton(0, 1, modifiers, p, 0);
        window->ProcessMouseButton(1, 1, modifiers, p, 0);
    }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

TEST_F(ListBoxFixture, RowsAreVirtualAndBoundToTheVisibleItems)
{
    auto list = List(top);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRowHeight(), 14);
    EXPECT_EQ(list->SetItemCount(10000), 10000);
    EXPECT_EQ(list->GetRowCount(), 10) << "140 high, 14 a row";
    // Row controls are named from 1, while GetItemControlAt counts from 0, so ten rows end at
    // ItemControl10.
    EXPECT_NE(list->FindChildByName(String("ItemControl10")), nullptr);
    EXPECT_EQ(list->FindChildByName(String("ItemControl11")), nullptr);
    EXPECT_EQ(list->FindChildByName(String("templateItem")), nullptr) << "the pattern left the tree";

    list->SetItemText(9999, String("last"));
    ASSERT_EQ(list->ScrollItemIntoView(9999), 0);
    // The last item sits in the last of ten rows, so the top is 10000 - 10.
    EXPECT_EQ(list->GetTopIndex(), 9990);
    EXPECT_EQ(std::string(list->GetItemControlAt(9)->GetLabel().GetCString()), "last");
    EXPECT_EQ(list->GetScrollOffset().y, 9990 * 14.0);
    // Rows are placed in content coordinates, so they move along with the scroll offset: row 9
    // lies 9 * 14 = 126 below it.
    EXPECT_EQ(list->GetItemControlAt(9)->GetRect().y, 9990 * 14.0 + 126) << "rows stay in view";

    // Hiding the top item scrolls to the nearest shown item above it.
    ASSERT_EQ(list->SetItemHidden(9990, true), 0);
    // With 9990 hidden, ten shown items still fill the rows: 9989 and then 9991 to 9999.
    EXPECT_EQ(list->GetTopIndex(), 9989);
    // The answer 1 means that nothing had to change; 0 reports a change.
    EXPECT_EQ(list->SetItemHidden(9990, true), 1);
    EXPECT_EQ(list->GetShownItemCount(), 9999);

    // Rows below the last item are disabled and empty.
    EXPECT_EQ(list->SetItemCount(3), 3);
    // Only rows 0 to 2 have an item now. The other row controls stay in the tree, disabled, and
    // show look 6.
    EXPECT_FALSE(list->GetItemControlAt(5)->IsEnabled(false));
    EXPECT_EQ(list->GetItemControlAt(5)->GetActiveLookIndex(), 6);
}

// The copy comes back through the base type, so the cast proves its class and the checks after it
// prove that the fields of the derived class came along too.
TEST(ItemConditionsParam, ACopyIsOfTheSameClass)
{
    RCPtr<LItemConditionsParam> p(new LItemConditionsParam(4, 8, true, 0x1000, 0x1010, {3, 5}));
    RCPtr<LRefCountedObject> copy = p->CreateCopy();
    auto* same = dynamic_cast<LItemConditionsParam*>(copy.Get());
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, p.Get());
    EXPECT_EQ(same->mItemIndex, 4);
    EXPECT_EQ(same->mActiveLook, 8);
    EXPECT_TRUE(same->mMouseOver);
    EXPECT_EQ(same->previousConditions, 0x1000u);
    EXPECT_EQ(same->conditions, 0x1010u);
    EXPECT_EQ(same->pointerPosition, PointT<double>(3, 5));
}

TEST_F(ListBoxFixture, StringTablesAndBadInput)
{
    // Collects failed assertions for the test to inspect. Has names a source file and line, so
    // moving code in Listbox.cpp means adjusting the numbers here.
    qm25ta::AssertionRecorder assertions;
    auto list =
        List(top, 0, 0, 14,
             {{"ITEM.0", "zero"}, {"ITEM.2", "two"}, {"ITEM.-1", "before"}, {"ITEM.99999999", "far"}});
    ASSERT_NE(list, nullptr);
    // The highest accepted number decides the count: ITEM.2 makes three items, with item 1 filled
    // in. Had ITEM.99999999 been accepted, the list would have had to hold a hundred million.
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(std::string(list->GetItemText(1).GetCString()), "") << "a gap is an empty item";
    EXPECT_EQ(std::string(list->GetItemText(2).GetCString()), "two");
    EXPECT_TRUE(assertions.Has("Controls/Listbox.cpp", 754)) << "negative and huge numbers refused";

    EXPECT_EQ(list->SetStringTable(nullptr), QF_E_INVALIDARG);
    // Out of range: neutral answers, failure codes, nothing changed.
    EXPECT_EQ(list->SetItemData(7, nullptr), QF_E_INVALIDARG);
    EXPECT_EQ(list->SetItemState(7, nullptr, 1.0, false, false), QF_E_INVALIDARG);
    EXPECT_EQ(list->GetItemData(7), nullptr);
    EXPECT_EQ(list->GetSelectionValue(7), 0.0);
    EXPECT_FALSE(list->IsItemMarked(7));
    // An index without an item counts as hidden, unlike the other queries, which answer with null,
    // zero or false.
    EXPECT_TRUE(list->IsItemHidden(7));
    EXPECT_EQ(list->RemoveItem(7), QF_E_INVALIDARG);
    EXPECT_EQ(list->SelectRange(7, -1, true), QF_E_INVALIDARG);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->SortItems(2, 5), QF_E_INVALIDARG);
    EXPECT_EQ(list->SetRowDragThreshold(-1), QF_E_INVALIDARG);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->RemoveAllItems(), 0);
    EXPECT_EQ(list->RemoveAllItems(), 1) << "already empty";
    EXPECT_EQ(list->ScrollItemIntoView(0), QF_E_INVALIDARG);
    // The next list has the same class and name, so it would otherwise be filled from this string
    // table as well.
    LControlFactory::Get().Clear();

    // A template without height must not loop creating rows.
    auto flat = List(top, 200, 0, 0);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(assertions.Has("Controls/Listbox.cpp", 144));
    // Filling 140 pixels with rows of height 0 would never finish, so the list has to stop after
    // one row at most.
    EXPECT_LE(flat->GetRowCount(), 1);
}

TEST_F(ListBoxFixture, MouseSelectionTable)
{
    auto list = List(top);
    Fill(*list, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    list->SetMultiSelect(true);
    recorder->Listen(RCPtr<LControl>(list.Get()), {"NID_SELECTION_CHANGE"});
    constexpr uint32_t kCtrl = kModifierCtrl, kShift = kModifierShift;
    struct Press
    {
        int item;
        uint32_t modifiers;
    };
    struct Case
    {
        const char* what;
        std::vector<Press> clicks;
        // The anchor is where a shift range starts, the caret the item last acted on; -1 stands
        // for none. In the first case the click on 2 sets both, and the shift click on 5 moves the
        // caret alone.
        int32_t anchor, caret;
        std::set<uint32_t> selected;
        // Number of selection notifications expected. Pressing and releasing count once between
        // them, as a plain click followed by a shift click gives 2.
        size_t posts;
    } cases[] = {
        {"shift extends from the anchor", {{2, 0}, {5, kShift}}, 2, 5, {2, 3, 4, 5}, 2},
        {"ctrl adds", {{2, 0}, {5, kCtrl}}, 5, 5, {2, 5}, 2},
        {"ctrl+shift adds one and moves the anchor",
         {{2, 0}, {5, kShift}, {8, kCtrl | kShift}},
         8,
         8,
         {2, 3, 4, 5, 8},
         3},
        {"ctrl on a selected item toggles it at the release", {{2, 0}, {2, kCtrl}}, -1, -1, {}, 2},
        {"shift without an anchor only moves the caret", {{5, kShift}}, -1, 5, {}, 0},
        {"a plain click replaces the selection", {{2, 0}, {5, kShift}, {7, 0}}, 7, 7, {7}, 3},
    };
    for (const Case& c : cases) {
        // Deselecting comes before the trace is cleared, so that a notification from the clean-up
        // is not counted for the case.
        list->DeselectAll();
        trace.clear();
        for (const Press& k : c.clicks)
            Click(k.item, k.modifiers);
        EXPECT_EQ(list->GetAnchorIndex(), c.anchor) << c.what;
        EXPECT_EQ(list->GetCaretIndex(), c.caret) << c.what;
        EXPECT_EQ(Selected(*list), c.selected) << c.what;
        EXPECT_EQ(trace.size(), c.posts) << c.what;
        EXPECT_EQ(list->GetSelectedCount(), static_cast<int32_t>(c.selected.size())) << c.what;
    }
}

TEST_F(ListBoxFixture, KeysStoreChangesAndSorting)
{
    auto list = List(top);
    EXPECT_EQ(list->ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(38, 0), true)), 0) << "empty: used";
    Fill(*list, {"d", "b", "a", "c", "e", "f", "g", "h"});
    list->SetMultiSelect(true);
    list->SetFocus(true);
    // Sends a key press straight to the list. The answer 0 means the list used the key, 1 that it
    // is left for others.
    auto key = [&](int vk, uint32_t modifiers = 0) {
        return list->ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(vk, modifiers), true));
    };
    EXPECT_EQ(key(40), 0);
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{0})) << "down without a caret takes the first";
    key(40);
    // The caret goes from 1 to 2 and then 3, and each item it reaches joins the selection. The
    // shifted step up afterwards takes the caret back to 2 but leaves item 3 selected.
    key(40, kModifierShift);
    key(40, kModifierShift);
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{1, 2, 3}));
    key(38, kModifierShift);
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{1, 2, 3})) << "shift never deselects";
    EXPECT_EQ(key(65), 1) << "not the list's key";
    EXPECT_EQ(key(34), 0) << "PageDown is the list's (its scroll bar's)";

    // Sorting keeps the selection and moves anchor and caret with their items.
    list->SelectRange(1, 2, true); // "b" .. "a"
    // The front of the list, d b a c, becomes a b c d. The anchor's item "b" stays at 1, and the
    // caret's item "a" goes from 2 to 0, which puts the caret before the anchor.
    ASSERT_EQ(list->SortItems(0, 4), 0);
    EXPECT_EQ(std::string(list->GetItemText(0).GetCString()), "a");
    EXPECT_EQ(std::string(list->GetItemText(3).GetCString()), "d");
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(list->GetAnchorIndex(), 1) << "b";
    EXPECT_EQ(list->GetCaretIndex(), 0) << "a";
    std::vector<RCPtr<LTaggableObject>> data;
    list->GetSelectedItemData(data);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(std::string(data[0]->ToString().GetCString()), "b") << "last selected first";
    // The hover is forced without a pointer and stays on for the next checks, which is why the
    // marked look of row 0 is still a hot one.
    EXPECT_EQ(list->SetItemForcedHover(0, true), 0);
    EXPECT_EQ(list->GetItemControlAt(0)->GetActiveLookIndex(), 8) << "selected, hot";
    // Item 500 has no row control, so there is nothing to show the hover on.
    EXPECT_EQ(list->SetItemForcedHover(500, true), 1) << "no row";
    EXPECT_EQ(list->SetAllItemsMarked(true), 0);
    EXPECT_EQ(list->GetItemControlAt(0)->GetActiveLookIndex(), 11) << "selected, marked, hot";
    EXPECT_EQ(list->GetItemControlAt(2)->GetActiveLookIndex(), 3) << "marked";
    list->SetAllItemsMarked(false);
    EXPECT_FALSE(list->IsItemMarked(2));
    EXPECT_EQ(list->GetItemControlAt(2)->GetActiveLookIndex(), 0);

    // Removing above anchor and caret shifts both; between them clears both.
    list->SelectRange(4, 6, true);
    // RemoveItem returns the number of items left, 7 of 8. Anchor 4 and caret 6 lie behind the
    // removed item and move to 3 and 5; item 4 then lies between them.
    ASSERT_EQ(list->RemoveItem(2), 7);
    EXPECT_EQ(list->GetAnchorIndex(), 3);
    EXPECT_EQ(list->GetCaretIndex(), 5);
    list->RemoveItem(4);
    EXPECT_EQ(list->GetAnchorIndex(), -1);
    EXPECT_EQ(list->GetCaretIndex(), -1);
    // The count and the index list have to agree after removals that hit selected items.
    EXPECT_EQ(list->GetSelectedCount(), static_cast<int32_t>(list->GetSelectedIndices().size()));

    // Deselecting the caret moves it to a selected neighbour.
    list->SelectRange(1, 3, true);
    // Items 1 to 3 are selected with the caret on 3; once that one is deselected, the caret goes
    // to 2, which is still selected.
    list->DeselectItem(3);
    EXPECT_EQ(list->GetCaretIndex(), 2);

    // Return activates the caret's item.
    recorder->Listen(RCPtr<LControl>(list.Get()), {"NID_ITEM_ACTIVATED"});
    trace.clear();
    // Works on the caret left at item 2 by the step before; the trace was cleared so that only
    // this activation shows.
    EXPECT_EQ(key(13), 0);
    EXPECT_EQ(trace, (Trace{"list: NID_ITEM_ACTIVATED"}));
}

TEST_F(ListBoxFixture, MenuModeFollowsThePointerAndCloses)
{
    auto combo = qm25ta::MakeControl(top, "combo", {0, 0, true, 0, 0, 100, 200});
    // The list lies inside the combo box from y 40 to 180, so row 0 covers y 40 to 54, row 1 up to
    // 68 and row 2 up to 82. The combo box's strip above y 40 is outside the list.
    auto list = List(combo, 0, 40);
    Fill(*list, {"one", "two", "three"});
    list->SetMenuMode(true);
    recorder->Listen(RCPtr<LControl>(list.Get()), {"NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED"});

    // Pressed on a row, the list captures; dragging selects the row below the pointer.
    window->ProcessMouseMove({10, 45}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 45}, 0);
    EXPECT_TRUE(list->HasCapture());
    window->ProcessMouseMove({10, 60}, 0, 0);
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{1}));
    // Above the list but still over the combo box, the one place outside the list where a release
    // leaves it open.
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(1, 1, 0, {10, 10}, 0);
    EXPECT_TRUE(list->IsVisible(false)) << "released over its combo box: stays open";
    EXPECT_TRUE(trace.empty()) << "menu mode posts no selection changes";

    window->ProcessMouseButton(0, 1, 0, {10, 45}, 0);
    window->ProcessMouseMove({300, 300}, 0, 0);
    window->ProcessMouseButton(1, 1, 0, {300, 300}, 0);
    EXPECT_FALSE(list->IsVisible(false)) << "released outside list and combo box";

    // The release outside closed the list, so it has to be shown again before the next press can
    // reach it.
    list->SetVisible(true);
    window->ProcessMouseMove({10, 45}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 45}, 0);
    // y 74 is 34 below the list's top, and 34 / 14 puts it in row 2.
    window->ProcessMouseMove({10, 74}, 0, 0);
    window->ProcessMouseButton(1, 1, 0, {10, 74}, 0);
    EXPECT_FALSE(list->IsVisible(false));
    // The trace is not cleared anywhere in this test, so a single entry also proves that the
    // release outside activated nothing.
    EXPECT_EQ(trace, (Trace{"list: NID_ITEM_ACTIVATED"}));
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{2}));
}

} // namespace

namespace {

TEST_F(ListBoxFixture, NavigationKeysMoveTheScrollBars)
{
    qm25ta::AssertionRecorder assertions; // bars without step buttons or channel
    auto d = Box("list", 0, 0, 100, 140, 3);
    // The rows are 80 wide, which leaves the 20 pixels at the right for the bar.
    auto row = Box("templateItem", 0, 0, 80, 14, 14, d);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    Bar("vBar", 80, 0, 20, 140, d);
    d->mCreateFunction = &LControl::CreateInstance<LListBox>;
    RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
    auto* list = dynamic_cast<LListBox*>(c.Get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetVerticalScrollbar(), nullptr);
    list->SetItemCount(1000);
    ASSERT_TRUE(list->IsVerticalScrollbarVisible());

    auto key = [&](int vk) {
        return list->ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(vk, 0), true));
    };
    // The keys in order are PageDown twice, PageUp, End, Home and Right. A page is the ten visible
    // rows, so the top goes 10, 20 and back to 10; End stops at 1000 - 10 = 990, where the last
    // item is in the last row. Right counts as used although there is no horizontal bar to move.
    struct Step
    {
        int key;
        int32_t top;
    } steps[] = {{34, 10}, {34, 20}, {33, 10}, {35, 990}, {36, 0}, {39, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(key(s.key), 0) << "the list uses key " << s.key;
        EXPECT_EQ(list->GetTopIndex(), s.top) << "after key " << s.key;
    }
    EXPECT_EQ(key(65), 1) << "other keys are not the list's";
}

} // namespace

namespace {

// Widths fitted to the items: 10 pixels a character, a template 80 wide
// whose text overflow is Expand, and a vertical bar 20 wide.
struct ExpandingListBox : ListBoxFixture
{
    ExpandingListBox()
    {
        // Set before the list is created, because item widths are measured with the renderer this
        // provider returns. The capture is a copy of the reference, so the provider keeps the
        // renderer alive by itself.
        SetAppMeasurementRendererProvider([measurer = measurer] { return measurer; });
        auto d = Box("list", 0, 0, 100, 140, 3);
        auto row = Box("templateItem", 0, 0, 80, 14, 14, d);
        row->mLayoutRCPtr->mXSize.mKind = kRefSelf;
        row->mLayoutRCPtr->mTextOverflowX = kTextExpand;
        row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
        Bar("vBar", 80, 0, 20, 140, d);
        d->mCreateFunction = &LControl::CreateInstance<LListBox>;
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        list = RCPtr<LListBox>(dynamic_cast<LListBox*>(c.Get()));
    }
    // The provider belongs to the whole application, so later tests would go on measuring with
    // this renderer if it were left in place.
    ~ExpandingListBox() override { SetAppMeasurementRendererProvider(nullptr); }

    RCPtr<LMeasurementRenderer> measurer{new qm25ta::RecordingRenderer};
    qm25ta::AssertionRecorder assertions; // bars without step buttons or channel
    RCPtr<LListBox> list;
};

TEST_F(ExpandingListBox, GrowsToTheWidestItemPlusTheShownBar)
{
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetTextMargin(), 80) << "the template's width without text";
    Fill(*list, {"ab", "c"});
    // Two characters need 80 + 2 * 10 = 100, exactly the width the list already has.
    EXPECT_EQ(list->GetRect().width, 100.0);
    list->SetItemText(1, String("abcdefghij"));
    // Ten characters beside the margin: 80 + 10 * 10 = 180.
    EXPECT_EQ(list->GetContentWidth(), 180);
    EXPECT_EQ(list->GetRect().width, 180.0);
    EXPECT_EQ(list->GetItemControlAt(0)->GetRect().width, 180.0) << "the rows follow the content";

    // The bar appears with the items that do not fit, and takes its width.
    list->SetItemCount(1000);
    ASSERT_TRUE(list->IsVerticalScrollbarVisible());
    EXPECT_EQ(list->GetRect().width, 200.0);
    // Items 0 and 1 remain, the ten-character one among them, so the width falls back by the bar's
    // 20 pixels and no further.
    list->SetItemCount(2);
    ASSERT_FALSE(list->IsVerticalScrollbarVisible());
    EXPECT_EQ(list->GetRect().width, 180.0);

    // Never narrower than the skin made it.
    list->RemoveAllItems();
    EXPECT_EQ(list->GetContentWidth(), 0);
    EXPECT_EQ(list->GetRect().width, 100.0);
}

TEST_F(ListBoxFixture, RowsWiderThanTheListStartAtItsLeftEdgeSoThatScrollingReachesAllTheirText)
{
    RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer);
    SetAppMeasurementRendererProvider([measurer] { return measurer; });
    qm25ta::AssertionRecorder assertions; // a bar without step buttons or channel
    auto d = Box("list", 0, 0, 100, 140, 3);
    auto row = Box("templateItem", 0, 0, 0, 14, 14, d);
    row->mLayoutRCPtr->mXSize.mKind = kRefSelf;
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    // Takes the bottom 14 of the list's 140 pixels.
    Bar("hBar", 0, 126, 100, 14, d);
    d->mCreateFunction = &LControl::CreateInstance<LListBox>;
    RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
    RCPtr<LListBox> list(dynamic_cast<LListBox*>(c.Get()));
    ASSERT_NE(list, nullptr);

    Fill(*list, {"a log line as long as twenty-five", "short"});
    const double content = list->GetContentWidth();
    ASSERT_GT(content, 100.0);
    ASSERT_TRUE(list->IsHorizontalScrollbarVisible());
    // Centring as for narrow rows would give a negative x once the content is wider than 100, and
    // the start of the text would lie where no scrolling reaches it.
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(list->GetItemControlAt(i)->GetRect().x, 0.0) << "row " << i << " begins in view";
    EXPECT_EQ(list->GetScrollRange().x, content - 100.0) << "its other end one scroll away";

    // Rows narrower than the list stay in its middle.
    list->SetItemText(0, String("ab"));
    ASSERT_LT(list->GetContentWidth(), 100.0);
    // The rest of the width is halved and cut to a whole pixel: a content 35 wide would start at
    // 32.
    EXPECT_EQ(list->GetItemControlAt(0)->GetRect().x, std::trunc((100.0 - list->GetContentWidth()) / 2));
    list = nullptr;
    c = nullptr;
    SetAppMeasurementRendererProvider(nullptr);
}

TEST_F(ListBoxFixture, HeightSnapsToWholeRowsInsideTheFrame)
{
    // A frame of 2 pixels around the rows: the look's insets.
    auto d = Box("list", 0, 0, 100, 140, 3);
    d->mLookSet.mLooks[0] = new LLookDescriptor(0xFF000001u, {2, 2, 2, 2});
    auto row = Box("templateItem", 0, 0, 100, 14, 14, d);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    d->mCreateFunction = &LControl::CreateInstance<LListBox>;
    RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
    RCPtr<LListBox> list(dynamic_cast<LListBox*>(c.Get()));
    ASSERT_NE(list, nullptr);
    // Two pixels of inset at the top and two at the bottom make the 4 that the cases below add to
    // whole rows.
    ASSERT_EQ(list->GetRect().height - list->GetLookRect(-1).height, 4.0);

    // Sizes lose the frame of 4, are cut down to whole rows of 14 and get the frame back. 150
    // leaves 146, ten rows, so 144; the maximum 100 leaves 96, six rows, so 88. The minimum 10
    // leaves less than one row and is raised to one, 14 + 4 = 18. In the last case 205 leaves 201,
    // fourteen rows, so 200, while a minimum of 4 is no more than the frame and is left alone.
    struct Case
    {
        double size, minimum, maximum;
        double snappedSize, snappedMinimum, snappedMaximum;
    } cases[] = {
        {150, 10, 100, 144, 18, 88}, // whole rows plus the frame; at least one row
        {14, 0, 0, 18, 0, 0},        // no limits: they stay unset
        {0, 4, 205, 0, 4, 200},      // a limit inside the frame stays; no size reference
    };
    for (const Case& k : cases) {
        SizeLimit minimum, maximum;
        minimum.mAbs = k.minimum;
        maximum.mAbs = k.maximum;
        list->SetLimitPlacement(1, minimum, maximum);
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        // Position and docking are read first and handed back unchanged, so that only the size
        // differs from case to case.
        list->GetAxisPlacement(1, position, docked, size);
        size.mKind = kRefSelf;
        size.mAbs = k.size;
        list->SetAxisPlacement(1, position, docked, size);
        list->SetRectangle({0, 0, 100, 140}); // the frame is measured on the list as it stands
        EXPECT_EQ(list->SnapHeightToItems(), 0);
        list->GetLimitPlacement(1, minimum, maximum);
        list->GetAxisPlacement(1, position, docked, size);
        EXPECT_EQ(size.mAbs, k.snappedSize) << "size " << k.size;
        EXPECT_EQ(minimum.mAbs, k.snappedMinimum) << "size " << k.size;
        EXPECT_EQ(maximum.mAbs, k.snappedMaximum) << "size " << k.size;
    }
}

TEST_F(ListBoxFixture, ANewSkinRebuildsTheRowsAndKeepsTheItems)
{
    RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer);
    SetAppMeasurementRendererProvider([measurer] { return measurer; });
    qm25ta::AssertionRecorder assertions;
    auto list = List(top);
    ASSERT_NE(list, nullptr);
    list->SetItemCount(20);
    for (uint32_t i = 0; i < 20; ++i)
        list->SetItemText(i, String(("item" + std::to_string(i)).c_str()));
    list->SelectRange(3, -1, true);
    ASSERT_EQ(list->GetRowCount(), 10);

    auto d = Box("list", 0, 0, 100, 140, 3);
    // The same list with rows of 20 instead of 14, so 140 pixels hold seven rows where there were
    // ten.
    auto row = Box("templateItem", 0, 0, 100, 20, 14, d);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    d->mCreateFunction = &LControl::CreateInstance<LListBox>;
    EXPECT_EQ(list->ApplyDescriptor(d), 0);

    EXPECT_EQ(list->GetRowHeight(), 20);
    EXPECT_EQ(list->GetRowCount(), 7) << "rows of the new template, as many as fit";
    EXPECT_EQ(list->FindChildByName(String("templateItem")), nullptr);
    // Names count from 1, so the seven new rows end at ItemControl7 and any higher one would be
    // left over from the old skin.
    EXPECT_EQ(list->FindChildByName(String("ItemControl8")), nullptr) << "the old rows left";
    ASSERT_EQ(list->GetItemCount(), 20);
    EXPECT_EQ(std::string(list->GetItemControlAt(3)->GetLabel().GetCString()), "item3");
    EXPECT_EQ(list->GetItemControlAt(3)->GetValue(), 1.0) << "the selection is shown again";
    // The rebuilt rows have to hang in the list that was there before, not in a new one made from
    // the descriptor.
    EXPECT_EQ(list->GetItemControlAt(3)->GetParent().Get(), list.Get());
    EXPECT_EQ(assertions.Count(), 0u);

    // The new rows answer the pointer.
    window->ProcessMouseButton(0, 1, 0, {10, 105}, 0);
    window->ProcessMouseButton(1, 1, 0, {10, 105}, 0);
    EXPECT_EQ(Selected(*list), (std::set<uint32_t>{5})) << "row 5 of 20 pixels lies at y 100";
    SetAppMeasurementRendererProvider(nullptr);
}

} // namespace
