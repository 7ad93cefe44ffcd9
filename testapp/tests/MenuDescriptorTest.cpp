// Menu trees: building from string-table entries, item states, deep copies
// and the parent links that must not keep a released menu alive.

#include "tests/support/AssertionRecorder.h"

#include "QFFramework/Controls/MenuDescriptor.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

std::vector<std::pair<String, String>> Pairs(std::initializer_list<std::pair<const char*, const char*>> list)
{
    std::vector<std::pair<String, String>> out;
    for (const auto& p : list)
        out.emplace_back(String(p.first), String(p.second));
    return out;
}

std::string Text(const RCPtr<LMenuItemDescriptor>& item)
{
    return item ? item->mText.GetCString() : "<null>";
}

TEST(MenuDescriptors, BuiltFromStringTableEntries)
{
    qm25ta::AssertionRecorder assertions;
    // As a string table hands them over: sorted by key text.
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStringPairs(
        Pairs({{"0.A", "Open|Opens a file"},
               {"1.B.", "More"},
               {"10.Z", "Ten"}, // arrives before 2: dropped
               {"2.-", "ignored"},
               {"3.X.", "Missing list"},
               {"4.D", "Ends with bar|"},
               {"B.0.C", "Close"},
               {"B.1.-", ""},
               {"B.3.E", "Out of order"},
               {"loose", "no dot"}}));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 4) << "A, the sub-menu entry, the separator, D";
    const auto& a = menu->GetItem(0);
    EXPECT_EQ(Text(a), "Open");
    EXPECT_EQ(std::string(a->mId.GetCString()), "A");
    EXPECT_EQ(std::string(a->mStatusText.GetCString()), "Opens a file");
    const auto& more = menu->GetItem(1);
    EXPECT_EQ(Text(more), "More");
    EXPECT_TRUE(more->mId.IsEmpty());
    ASSERT_EQ(more->GetItemCount(), 2) << "C and a separator; E was out of order";
    EXPECT_EQ(std::string(more->GetItem(0)->mId.GetCString()), "C");
    EXPECT_TRUE(more->GetItem(1)->mSeparator);
    EXPECT_EQ(more->GetItem(0)->GetParent().Get(), more.Get());
    EXPECT_TRUE(menu->GetItem(2)->mSeparator);
    EXPECT_EQ(Text(menu->GetItem(3)), "Ends with bar");
    EXPECT_TRUE(menu->GetItem(3)->mStatusText.IsEmpty());
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.cpp", 178)) << "a key without a dot";
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.cpp", 216)) << "top level out of order";
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.cpp", 234)) << "named list out of order";
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.cpp", 311)) << "reference to no list";

    // A list that refers to itself is cut off instead of recursing forever.
    RCPtr<LMenuDescriptor> loop = LMenuDescriptor::CreateFromStringPairs(
        Pairs({{"0.L.", "Loop"}, {"L.0.L.", "Again"}, {"L.1.Q", "Quit"}}));
    ASSERT_EQ(loop->GetItemCount(), 1);
    ASSERT_EQ(loop->GetItem(0)->GetItemCount(), 2);
    EXPECT_EQ(loop->GetItem(0)->GetItem(0)->GetItemCount(), 0);
}

TEST(MenuDescriptors, ItemStatesAndSearch)
{
    qm25ta::AssertionRecorder assertions;
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->AppendItem(String("Cut"), String("NID_CUT"));
    menu->AppendSeparator();
    menu->AppendItem(String("Sub"), String());
    menu->GetItem(2)->AppendItem(String("Deep"), String("NID_DEEP"));
    menu->AppendItem(String("Cut"), String("NID_CUT2"));

    MenuItemState state;
    state.mEnabled = true;
    EXPECT_EQ(menu->GetItemState(4, state), QF_E_INVALIDARG);
    EXPECT_FALSE(state.mEnabled) << "cleared before the range check";
    EXPECT_TRUE(state.mText.IsEmpty());
    ASSERT_EQ(menu->GetItemState(0, state), 0);
    EXPECT_EQ(menu->SetItemState(0, state), 1) << "unchanged";
    state.mChecked = true;
    state.mText = String("Cut!");
    EXPECT_EQ(menu->SetItemState(0, state), 0);
    EXPECT_TRUE(menu->GetItem(0)->mChecked);

    // A separator keeps its flags and a sub-menu entry its check; the text still changes.
    MenuItemState off{false, true, String("line")};
    EXPECT_EQ(menu->SetItemState(1, off), 0);
    EXPECT_TRUE(menu->GetItem(1)->mEnabled);
    EXPECT_FALSE(menu->GetItem(1)->mChecked);
    EXPECT_EQ(Text(menu->GetItem(1)), "line");
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.h", 351));
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.h", 364));
    EXPECT_EQ(menu->SetItemState(2, MenuItemState{true, true, String("Sub")}), 0);
    EXPECT_FALSE(menu->GetItem(2)->mChecked);

    EXPECT_EQ(menu->SetItemEnabledById(String("NID_DEEP"), false), 0);
    EXPECT_FALSE(menu->GetItem(2)->GetItem(0)->mEnabled);
    EXPECT_TRUE(menu->GetItem(0)->mEnabled);
    EXPECT_EQ(menu->SetItemEnabledById(String("NID_NONE"), false), 1);

    menu->GetItem(0)->mText = String("Cut");
    EXPECT_EQ(menu->FindItemByText(String("Cut")), 3) << "the last match wins";
    EXPECT_EQ(menu->FindItemById(String("NID_DEEP")), -1) << "top level only";
    EXPECT_EQ(menu->RemoveItem(9), QF_E_INVALIDARG);
    EXPECT_EQ(menu->GetItem(9), nullptr);
    EXPECT_TRUE(assertions.Has("Controls/MenuDescriptor.h", 139));
}

TEST(MenuDescriptors, CopiesAreDeepAndReleasedMenusLetGoOfTheirItems)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->AppendItem(String("Top"), String("NID_TOP"));
    menu->GetItem(0)->AppendItem(String("Inner"), String("NID_INNER"));
    menu->GetItem(0)->mHotKeyText = String("Ctrl+T");

    RCPtr<LMenuDescriptor> copy = menu->Clone();
    EXPECT_EQ(copy->GetParent(), nullptr);
    ASSERT_EQ(copy->GetItemCount(), 1);
    EXPECT_NE(copy->GetItem(0).Get(), menu->GetItem(0).Get());
    EXPECT_EQ(copy->GetItem(0)->GetParent().Get(), copy.Get());
    EXPECT_EQ(std::string(copy->GetItem(0)->mHotKeyText.GetCString()), "Ctrl+T");
    copy->GetItem(0)->GetItem(0)->mText = String("Changed");
    EXPECT_EQ(Text(menu->GetItem(0)->GetItem(0)), "Inner");

    // The items' links back keep the menu counted; the last outside
    // reference going breaks them, and an item held elsewhere survives.
    RCPtr<LMenuItemDescriptor> kept = menu->GetItem(0);
    RCPtr<LMenuItemDescriptor> inner = kept->GetItem(0);
    EXPECT_EQ(menu->GetContainedRefCount(), 1);
    menu = nullptr;
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetItemCount(), 1) << "only the released menu's own links go";
    EXPECT_EQ(inner->GetParent().Get(), kept.Get());
    kept = nullptr;
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(inner->GetRefCount(), 1);
}

} // namespace
