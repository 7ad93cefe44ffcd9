// The multi-column list: columns kept in step (rows, selection, hover,
// vertical scrolling), sorting by a header click, and skins with missing or
// mismatched parts.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/MultiColumnListBox.h"
#include "QFFramework/Controls/ScrollBar.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace QF;
using qm25ta::Trace;

// Builds a two-column table out of hand-made skin descriptors, drives it with synthetic mouse
// input and direct calls, and checks that the columns stay in step. Each test calls Make for a
// table of the shape it needs and, where rows matter, adds them through Fill. Input enters at the
// root window, notifications land in the shared trace, and reported assertions collect in the
// recorder beside it. Column and Selected flatten a column's state into values that compare in one
// line.
struct Table : testing::Test
{
    Table()
    {
        window = LRootWindow::Create();
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    ~Table() override
    {
        // Subscriptions go before the control tree is released, so nothing that happens while the
        // controls come down is written to the trace.
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
    }
    // The create function, not the generic "Control" type string, decides which class is
    // instantiated. Callers may drop the returned descriptor when they pass a parent, as the
    // headers and row templates do; only a part that is modified or given children needs to be
    // kept.
    static RCPtr<LControlDescriptor> Part(const char* name, double x, double y, double w, double h, int looks,
                                          ControlCreator create, const RCPtr<LControlDescriptor>& parent)
    {
        auto d = qm25ta::LooksDescriptor("Control", name, {0, 0, true, x, y, w, h}, looks, {}, parent);
        d->mCreateFunction = create;
        return d;
    }
    // A 200 x 100 table: a 20-pixel vertical bar on the right, two columns of
    // 90 below 20-pixel header buttons, rows 14 high (five shown).
    RCPtr<LMultiColumnListBox> Make(int columns = 2, int headers = 2)
    {
        auto d = Part("table", 0, 0, 200, 100, 1, &LControl::CreateInstance<LMultiColumnListBox>, nullptr);
        auto bar = Part("vBar", 180, 0, 20, 100, 1, &LControl::CreateInstance<LScrollbar>, d);
        bar->mLayoutRCPtr->mXIsDocked = bar->mLayoutRCPtr->mYIsDocked = true;
        // Part names count from 1 while the control's columns count from 0: "listboxNoScroll1" is
        // GetColumn(0), and "buttonColumnHeader1" sorts it.
        for (int i = 1; i <= columns; ++i) {
            const std::string n = std::to_string(i);
            auto column = Part(("listboxNoScroll" + n).c_str(), 90.0 * (i - 1), 20, 90, 70, 3,
                               &LControl::CreateInstance<LListBox>, d);
            Part("templateItem", 0, 0, 90, 14, 14, &LControl::CreateInstance<LListBoxItem>, column);
        }
        for (int i = 1; i <= headers; ++i)
            Part(("buttonColumnHeader" + std::to_string(i)).c_str(), 90.0 * (i - 1), 0, 90, 20, 7,
                 &LControl::CreateInstance<LButton>, d);
        // The descriptor tree has to be complete here, because this call turns it into controls. A
        // result of another class becomes null in the cast below, which is why the tests assert on
        // the pointer before using it.
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        return RCPtr<LMultiColumnListBox>(dynamic_cast<LMultiColumnListBox*>(c.Get()));
    }
    // The row count is read again for each row, so repeated calls append after what is already
    // there. Every row carries two cells, so this fits two-column tables only; InsertRow's result
    // is not checked here.
    static void Fill(LMultiColumnListBox& t, std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        for (const auto& r : rows)
            t.InsertRow(static_cast<uint32_t>(t.GetRowCount()), std::vector<String>{String(r.first), String(r.second)});
    }
    // Cells are joined by single spaces from the top row down, so "pear" above "Apple" gives "pear
    // Apple" and an empty table gives an empty string.
    static std::string Column(LMultiColumnListBox& t, uint32_t c)
    {
        std::string s;
        for (int32_t r = 0; r < t.GetRowCount(); ++r)
            s += std::string(r ? " " : "") + t.GetCellText(c, static_cast<uint32_t>(r)).GetCString();
        return s;
    }
    static std::set<uint32_t> Selected(LListBox& list)
    {
        const auto& v = list.GetSelectedIndices();
        return {v.begin(), v.end()};
    }
    // Points are in root coordinates, which equal table coordinates because both the top control
    // and the table sit at 0, 0. With the default layout, {10, 10} hits the first header and {100,
    // 10} the second.
    void Click(PointT<int> at, int button = 1)
    {
        window->ProcessMouseMove(at, 0, 0);
        window->ProcessMouseButton(0, button, 0, at, 0);
        window->ProcessMouseButton(1, button, 0, at, 0);
    }

    // Declared first, so it exists before any control is made and outlives the other members.
    qm25ta::AssertionRecorder assertions; // the bar has no parts of its own
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    // Must stay above the recorder, which writes into it: members are destroyed in reverse order,
    // so the recorder goes first.
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

TEST_F(Table, HeaderClicksSortAllRowsAndKeepSelectionAndMarksWithTheirRows)
{
    auto t = Make();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetColumnCount(), 2u);
    Fill(*t, {{"pear", "3"}, {"Apple", "1"}, {"fig", "2"}, {"banana", "4"}});
    t->SelectRows(2, -1, true); // fig
    t->SetRowMarked(0, true);   // pear
    // Set at position 3, where banana is. The sort moves banana to row 1, yet index 3, by then
    // pear, must still be the separator.
    t->GetColumn(0)->SetItemSeparator(3, true);

    Click({10, 10}); // the first header
    EXPECT_EQ(Column(*t, 0), "Apple banana fig pear") << "ascending, ignoring case";
    EXPECT_EQ(Column(*t, 1), "1 4 2 3") << "the other cells move with their rows";
    EXPECT_EQ(Selected(*t->GetColumn(0)), (std::set<uint32_t>{2}));
    EXPECT_EQ(Selected(*t->GetColumn(1)), (std::set<uint32_t>{2})) << "selected in every column";
    EXPECT_TRUE(t->IsRowMarked(3));
    EXPECT_FALSE(t->IsRowMarked(0));
    EXPECT_TRUE(t->GetColumn(0)->IsItemSeparator(3)) << "a separator stays where it was";

    Click({10, 10});
    EXPECT_EQ(Column(*t, 0), "pear fig banana Apple") << "the second click descends";
    Click({100, 10});
    EXPECT_EQ(Column(*t, 1), "1 2 3 4") << "another header ascends first";
    EXPECT_EQ(Column(*t, 0), "Apple fig pear banana");
    EXPECT_EQ(t->GetSelectedIndex(), 1) << "fig still selected";

    // The selection entries are back after the sort: mirroring still works.
    t->GetColumn(1)->SelectRange(3, -1, true);
    EXPECT_EQ(Selected(*t->GetColumn(0)), (std::set<uint32_t>{3}));
}

TEST_F(Table, RowModeMirrorsSelectionAndHoverAndCellModeKeepsOneColumn)
{
    auto t = Make();
    ASSERT_NE(t, nullptr);
    Fill(*t, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    recorder->Listen(RCPtr<LControl>(t.Get()), {"NID_SELECTION_CHANGE", "NID_ITEM_RIGHT_CLICK"});

    t->SelectRows(0, -1, true);
    // Drops whatever the setup selection recorded, so the trace checked below belongs to the click
    // alone.
    trace.clear();
    // y is 53, inside row 2, which spans 48 to 62 below the 20-pixel header.
    Click({100, 20 + 2 * 14 + 5}); // row 2 of the second column
    EXPECT_EQ(Selected(*t->GetColumn(0)), (std::set<uint32_t>{2}));
    EXPECT_EQ(Selected(*t->GetColumn(1)), (std::set<uint32_t>{2}));
    EXPECT_EQ(trace, (Trace{"table: NID_SELECTION_CHANGE"})) << "once for the click";

    // The pointer over a cell lights the whole row; leaving it puts it out.
    auto lit = [&](int column, int row) {
        return (t->GetColumn(column)->GetItemControlAt(row)->GetConditions() & kCondHoverShown) != 0;
    };
    window->ProcessMouseMove({10, 20 + 14 + 5}, 0, 0);
    EXPECT_TRUE(lit(0, 1));
    EXPECT_TRUE(lit(1, 1)) << "mirrored";
    // Still inside the 400 x 400 top control but outside the 200 x 100 table.
    window->ProcessMouseMove({300, 300}, 0, 0);
    EXPECT_FALSE(lit(0, 1));
    EXPECT_FALSE(lit(1, 1));

    trace.clear();
    recorder->payloads.clear();
    // The exact trace comparison also shows that this button sends no selection change.
    Click({100, 20 + 5}, 4);
    ASSERT_EQ(trace, (Trace{"table: NID_ITEM_RIGHT_CLICK"}));
    EXPECT_EQ(recorder->payloads.back(), nullptr) << "the column's item index is not passed on";

    t->SetRowMode(0);
    t->GetColumn(1)->SelectRange(3, -1, true);
    EXPECT_TRUE(Selected(*t->GetColumn(0)).empty()) << "cell mode clears the other columns";
    EXPECT_EQ(Selected(*t->GetColumn(1)), (std::set<uint32_t>{3}));
}

TEST_F(Table, OneVerticalOffsetForTheTableAndEveryColumn)
{
    auto t = Make();
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 20; ++i)
        Fill(*t, {{"row", "cell"}});
    EXPECT_EQ(t->GetClientExtent().x, 180) << "to the last column's right edge";
    EXPECT_EQ(t->GetClientExtent().y, 20 * 14);
    ASSERT_TRUE(t->IsVerticalScrollbarVisible());

    // Keys in column 0 scroll it; the table and the other column follow.
    t->GetColumn(0)->SelectRange(0, -1, true);
    t->GetColumn(0)->ScrollItemIntoView(12);
    const double y = t->GetColumn(0)->GetScrollOffset().y;
    // Without this check the comparisons below could pass with every offset at zero. Row 12 spans
    // 168 to 182 and a column shows only 70 pixels, so scrolling is unavoidable.
    ASSERT_GT(y, 0);
    EXPECT_EQ(t->GetScrollOffset().y, y);
    EXPECT_EQ(t->GetColumn(1)->GetScrollOffset().y, y);
    EXPECT_EQ(t->GetColumn(1)->GetTopIndex(), t->GetColumn(0)->GetTopIndex());

    // The table's offset (its bar) drives every column by the same rows.
    t->SetScrollOffset({0, 28});
    EXPECT_EQ(t->GetColumn(0)->GetTopIndex(), 2);
    EXPECT_EQ(t->GetColumn(1)->GetTopIndex(), 2);
    EXPECT_EQ(t->GetColumn(0)->GetPositionInRoot().y, 20) << "columns are docked: they scroll their rows";
}

TEST_F(Table, RowOperationsCheckTheirArgumentsAndKeepTheColumnsEqual)
{
    auto t = Make();
    ASSERT_NE(t, nullptr);
    Fill(*t, {{"a", "1"}});
    EXPECT_EQ(t->InsertRow(0, std::vector<String>{String("x")}), QF_E_INVALIDARG) << "too few cells";
    EXPECT_EQ(t->InsertRow(5, std::vector<String>{String("x"), String("y")}), QF_E_INVALIDARG);
    // A refused insert must leave every column untouched; a cell added to just one of them would
    // shift its rows against the other.
    EXPECT_EQ(t->GetRowCount(), 1);
    EXPECT_EQ(t->GetColumn(1)->GetItemCount(), 1);
    EXPECT_EQ(t->InsertRow(1, std::vector<String>{String("b"), String("2")}), 1) << "at the end appends";
    EXPECT_EQ(Column(*t, 1), "1 2");

    EXPECT_EQ(t->SetCellText(1, 0, String("one")), 0);
    EXPECT_EQ(t->GetCellText(1, 0), String("one"));
    // With two columns the valid indices are 0 and 1. Setters answer a bad index with an error
    // code, while the getters below return an empty string or null.
    EXPECT_EQ(t->SetCellText(2, 0, String("z")), QF_E_INVALIDARG);
    EXPECT_TRUE(t->GetCellText(0, 9).IsEmpty());
    EXPECT_EQ(t->GetCellData(0, 9), nullptr);
    RCPtr<LRefCountedObject> tag(new LHolder<int>(7));
    t->SetCellTag(0, 1, tag);
    EXPECT_EQ(t->GetCellTag(0, 1), tag);
    // Tags belong to a single cell, so the same row in the other column has none.
    EXPECT_EQ(t->GetCellTag(1, 1), nullptr);
    EXPECT_EQ(t->SetRowTexts(0, {String("p"), String("q")}), 0);
    EXPECT_EQ(Column(*t, 0), "p b");

    EXPECT_EQ(t->RemoveRow(7), QF_E_INVALIDARG);
    EXPECT_EQ(t->RemoveRow(0), 1);
    EXPECT_EQ(t->GetColumn(1)->GetItemCount(), 1);
    EXPECT_EQ(t->SetRowCount(3), 3);
    EXPECT_EQ(t->GetColumn(1)->GetItemCount(), 3);
    EXPECT_EQ(t->RemoveAllRows(), 1);
    EXPECT_EQ(t->GetColumn(0)->GetItemCount() + t->GetColumn(1)->GetItemCount(), 0);
    // These are line numbers in the control's own source, where the bad calls above must have been
    // reported. Edits that shift lines in that file require updating them, as well as the single
    // numbers in the two tests below.
    for (int line : {218, 223, 240, 250, 314, 349})
        EXPECT_TRUE(assertions.Has("Controls/MultiColumnListBox.cpp", line)) << line;
}

TEST_F(Table, ASkinWithoutColumnsAnswersAsAnEmptyTable)
{
    // Only the scroll bar part remains. Creation still succeeds, and the queries must answer
    // without a column to ask.
    auto t = Make(0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(assertions.Has("Controls/MultiColumnListBox.cpp", 94));
    EXPECT_EQ(t->GetRowCount(), 0);
    EXPECT_EQ(t->GetSelectedIndex(), -1);
    EXPECT_FALSE(t->IsRowMarked(0));
    // Even index 0 is out of range when there are no columns.
    EXPECT_EQ(t->SortByColumn(0), QF_E_INVALIDARG);
}

TEST_F(Table, FewerHeadersThanColumnsAreReportedAndStillSort)
{
    // The second column gets no header button, but its cells still have to move when the first one
    // sorts.
    auto t = Make(2, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(assertions.Has("Controls/MultiColumnListBox.cpp", 91));
    Fill(*t, {{"b", "1"}, {"a", "2"}});
    Click({10, 10});
    EXPECT_EQ(Column(*t, 0), "a b") << "the one header still sorts its column";
    EXPECT_TRUE(t->GetColumn(1)->IsNotFocusable(false)) << "only column 0 takes the keyboard";
    EXPECT_FALSE(t->GetColumn(0)->IsNotFocusable(false));
}

} // namespace
