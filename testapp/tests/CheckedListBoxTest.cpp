// The checked list box over rows with a "checkBox" button: the check flags
// and their count kept through every store change, user toggles and clicks
// reported with the item index, programmatic changes silent.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Controls/CheckedListBox.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::Trace;

struct CheckedList : testing::Test
{
    CheckedList()
    {
        window = LRootWindow::Create();
        window->SetClientRect({0, 0, 400, 400});
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
        auto d = qm25ta::LooksDescriptor("Control", "list", {0, 0, true, 0, 0, 100, 140}, 3);
        auto row = qm25ta::LooksDescriptor("Control", "templateItem", {0, 0, true, 0, 0, 100, 14}, 14, {}, d);
        auto box = qm25ta::LooksDescriptor("Control", "checkBox", {0, 0, true, 0, 0, 10, 14}, 14, {}, row);
        d->mCreateFunction = &LControl::CreateInstance<LCheckedListBox>;
        row->mCreateFunction = &LControl::CreateInstance<LCheckedListBoxItem>;
        box->mCreateFunction = &LControl::CreateInstance<LButton>;
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, top);
        list = RCPtr<LCheckedListBox>(dynamic_cast<LCheckedListBox*>(made.Get()));
        for (const char* text : {"d", "b", "a", "c"})
            list->SetItemText(static_cast<uint32_t>(list->InsertItem(static_cast<uint32_t>(list->GetItemCount()),
                                                                     nullptr)),
                              String(text));
        recorder->Listen(made, {"NID_ITEM_CHECK_CHANGE", "NID_ITEM_CHECKBOX_CLICKED", "NID_SELECTION_CHANGE"});
    }
    ~CheckedList() override
    {
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
    }
    void ClickCheckBox(int item)
    {
        const PointT<int> p{5, item * 14 + 5};
        window->ProcessMouseMove(p, 0, 0);
        window->ProcessMouseButton(0, 1, 0, p, 0);
        window->ProcessMouseButton(1, 1, 0, p, 0);
    }
    const LIndexedDataWithValueParam& LastPayload() const
    {
        return dynamic_cast<const LIndexedDataWithValueParam&>(*recorder->payloads.back());
    }
    double BoxValue(int row) { return list->GetItemControl(static_cast<uint32_t>(row))->GetCheckBox()->GetValue(); }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<LCheckedListBox> list;
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

TEST_F(CheckedList, ProgrammaticChecksCountRealChangesAndPostNothing)
{
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsCheckBoxesToggle());
    list->SetItemChecked(1, true);
    list->SetItemChecked(1, true);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_EQ(BoxValue(1), 1.0) << "the row shows the flag";
    EXPECT_TRUE(trace.empty()) << "neither the flag nor the row's box value comes back as a user toggle";
    list->SetItemChecked(1, false);
    EXPECT_EQ(list->GetCheckedCount(), 0);

    // The flag travels with its item through sorting and removal.
    list->SetItemChecked(0, true); // "d"
    list->SetItemChecked(2, true); // "a"
    list->SortAllItems();
    EXPECT_EQ(std::string(list->GetItemText(0).GetCString()), "a");
    EXPECT_TRUE(list->IsItemChecked(0));
    EXPECT_TRUE(list->IsItemChecked(3));
    EXPECT_FALSE(list->IsItemChecked(1));
    EXPECT_EQ(BoxValue(0), 1.0);
    EXPECT_EQ(BoxValue(1), 0.0);
    list->RemoveItem(0);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_EQ(list->SetItemCount(0), 0);
    EXPECT_EQ(list->GetCheckedCount(), 0);
    EXPECT_FALSE(list->GetItemControl(0)->GetCheckBox()->IsVisible(false)) << "a spare row hides its box";

    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(list->IsItemChecked(0));
    EXPECT_TRUE(assertions.Has("Controls/CheckedListBox.cpp", 59));
    list->SetItemChecked(5, true);
    EXPECT_TRUE(assertions.Has("Controls/CheckedListBox.cpp", 67));
    EXPECT_EQ(list->SetItemCheckImage(5, nullptr), QF_E_FAIL);
    EXPECT_TRUE(trace.empty());
}

TEST_F(CheckedList, UserTogglesAndClicksAreReportedWithTheItem)
{
    ClickCheckBox(2);
    ASSERT_EQ(trace, (Trace{"list: NID_SELECTION_CHANGE", "list: NID_ITEM_CHECK_CHANGE"}));
    EXPECT_EQ(LastPayload().mIndex, 2);
    EXPECT_EQ(LastPayload().mValue, 1.0);
    EXPECT_TRUE(list->IsItemChecked(2));
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_EQ(list->GetSelectedIndex(), 2) << "a toggle selects its item";
    ClickCheckBox(2);
    EXPECT_EQ(LastPayload().mValue, 0.0);
    EXPECT_EQ(list->GetCheckedCount(), 0);

    // Click mode: reported, nothing changes; switching twice leaves one entry per box.
    list->SetCheckBoxesToggle(false);
    list->SetCheckBoxesToggle(true);
    list->SetCheckBoxesToggle(false);
    trace.clear();
    ClickCheckBox(1);
    ASSERT_EQ(trace, (Trace{"list: NID_SELECTION_CHANGE", "list: NID_ITEM_CHECKBOX_CLICKED"}));
    EXPECT_EQ(LastPayload().mIndex, 1);
    EXPECT_EQ(LastPayload().mValue, 0.0);
    EXPECT_FALSE(list->IsItemChecked(1));
    EXPECT_EQ(BoxValue(1), 0.0);
}

} // namespace
