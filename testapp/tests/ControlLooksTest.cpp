// The control base's fonts, tooltips, context menus, menu hot keys and
// cursor, under a root window without a native window.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/Controls/ToolTip.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::MakeControl;

// Checks what a control shows and offers: fonts, look texts and regions, tooltips, context menus,
// menu hot keys and the cursor. The fixture makes a bare root control, and the tests hang others
// below it. Much of this is created on demand by the control factory from registered classes,
// descriptors and string tables, so a test registers those first, then creates the control and
// moves the pointer. The factory is shared by the whole program and is cleared after each test.
struct ControlLooks : testing::Test
{
    ControlLooks()
    {
        window = LRootWindow::Create();
        top = MakeControl(nullptr, "top");
        window->SetRootControl(top);
    }
    ~ControlLooks() override
    {
        // The tree is detached before the factory is cleared, so no control is still under the
        // window when its registrations go.
        window->SetRootControl(nullptr);
        LControlFactory::Get().Clear();
    }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(ControlLooks, RelativeFontSizesFollowTheParent)
{
    ASSERT_EQ(top->SetFont(String("DejaVu Sans"), 0, false, 10), 0);
    auto child = MakeControl(top, "child");
    child->SetFontInherits(true, true);
    // The size is a factor here, not a size: 1.5 x 10 gives 15, and 1.5 x 12 gives 18 once the
    // parent changes. The check accepts 0 or more because success has more than one value.
    ASSERT_GE(child->SetFont(String(""), -1, true, 1.5f), 0);
    EXPECT_EQ(child->GetFont()->GetSize(), 15.0f);
    EXPECT_EQ(child->GetFont()->GetFace(), String("DejaVu Sans")) << "an empty name inherits";
    top->SetFont(String("DejaVu Sans"), 0, false, 12);
    EXPECT_EQ(child->GetFont()->GetSize(), 18.0f) << "the factor is kept against the parent's new size";
    EXPECT_EQ(child->ApplyFont(nullptr), QF_E_INVALIDARG);
    EXPECT_EQ(child->ApplyFont(child->GetFont()), 1) << "the same font";
}

TEST_F(ControlLooks, LabelsLooksAndTruncation)
{
    qm25ta::AssertionRecorder assertions;
    auto c = MakeControl(top, "c");
    c->AddLook(RCPtr<LLook>(new LLook(0xFF000000u)));
    c->SelectLook(0);
    EXPECT_FALSE(c->IsLabelTruncated()) << "an empty label";
    EXPECT_TRUE(c->SetLabel(String("Play"), false));
    EXPECT_FALSE(c->SetLabel(String("Play"), false)) << "unchanged";
    EXPECT_EQ(c->GetLook(0)->GetText(), String("Play"));
    EXPECT_TRUE(c->IsLabelTruncated()) << "a label that is not laid out counts as truncated";
    // The sense is the reverse of SetLabel: false means the text did change, here from Play to
    // Stop.
    EXPECT_FALSE(c->SetText(String("Stop"))) << "slot 13 answers whether the label is unchanged";

    EXPECT_EQ(c->SetLookBitmap(nullptr, 0), QF_E_INVALIDARG);
    // The bitmap is fine but the control has a single look, so index 3 fails with a different code
    // than the null bitmap.
    EXPECT_EQ(c->SetLookBitmap(RCPtr<LBitmap>(new LBitmap), 3), QF_E_FAIL);
    RgnLight region;
    region.AddRect(0, 0, 4, 4);
    c->AddLook(RCPtr<LLook>(new LLook));
    ASSERT_EQ(c->SetLookRegion(0, region), 0);
    // Look 1 receives whatever part of the control look 0 leaves free.
    ASSERT_EQ(c->CopyLookRegionComplement(1, 0), 0);
    int l, t, r, b;
    ASSERT_TRUE(c->GetLook(1)->GetRegion().GetBounds(l, t, r, b));
    // Taking a 4 by 4 corner out of 16 by 40 does not shrink the bounds, so the hole itself needs
    // the check below.
    EXPECT_EQ(RectT<int>::FromCorners(l, t, r, b), RectT<int>(0, 0, 16, 40)) << "the rest of the control";
    EXPECT_FALSE(c->GetLook(1)->GetRegion().Intersects(0, 0, 4, 4));
}

TEST_F(ControlLooks, ToolTipsAreShownAndRemovedAgain)
{
    // The tooltip is built when the pointer arrives, so its class and descriptor must be known to
    // the factory by then.
    LControlFactory::Get().RegisterControlClass(String("ToolTip"), &LControl::CreateInstance<LToolTip>);
    LControlFactory::Get().RegisterDescriptor(LControlDescriptor::Create("ToolTip", "toolTip"));
    auto table = LStringTable::Create({{"TOOLTIP", String("Loads the track")}});
    LControlFactory::Get().RegisterStringTable(String("Control|load"), table);
    auto load = MakeControl(top, "load", {0, 0, true, 10, 10, 50, 20});
    ASSERT_EQ(load->GetToolTipText(), String("Loads the track"));
    window->ProcessMouseMove({20, 15}, 0, 0);
    // Holding a reference keeps the tooltip usable for the check after the pointer has left.
    RCPtr<LControl> tip = load->FindChildByName(String("toolTip"));
    ASSERT_NE(tip, nullptr) << "hovering shows the tooltip";
    EXPECT_EQ(tip->GetLabel(), String("Loads the track"));
    window->ProcessMouseMove({200, 300}, 0, 0);
    // Leaving hides the tooltip at once, but it stays a child until the next idle tick takes it
    // out.
    EXPECT_FALSE(tip->IsVisible(false));
    window->DispatchKeyParams(true);
    EXPECT_EQ(load->FindChildByName(String("toolTip")), nullptr) << "removed at the next idle tick";
}

TEST_F(ControlLooks, RightClickShowsTheContextMenuAndMenusServeHotKeys)
{
    LControlFactory::Get().RegisterControlClass(String("PopupMenu"), &LControl::CreateInstance<LPopupMenu>);
    LControlFactory::Get().RegisterDescriptor(LControlDescriptor::Create("PopupMenu", "contextMenu"));
    // The keys hold a group, a position and a notification id. Group B is listed first on purpose:
    // the menus must still come out with A before B.
    auto table = LStringTable::Create({{"CONTEXT_MENU_B.0.NID_PASTE", String("Paste")},
                                       {"CONTEXT_MENU_A.0.NID_COPY", String("Copy")},
                                       {"CONTEXT_MENU_A.1.NID_CUT", String("Cut")}});
    LControlFactory::Get().RegisterStringTable(String("Control|list"), table);
    auto list = MakeControl(top, "list", {0, 0, true, 0, 0, 100, 100});
    std::vector<RCPtr<LMenuDescriptor>> menus;
    EXPECT_EQ(list->BuildContextMenus(menus), 1);
    ASSERT_EQ(menus.size(), 2u) << "one menu per group, in name order";
    EXPECT_EQ(menus[0]->GetItemCount(), 2);
    EXPECT_EQ(menus[1]->GetItem(0)->mId, String("NID_PASTE"));

    // A menu with a sub-menu: only leaf items known to a hot-key table are served.
    RCPtr<LNotificationCenter> centre = LNotificationCenter::Create(String("menukeys"));
    RCPtr<LGlobalHotKeyManager> appKeys(new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(centre.Get())));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(67, kModifierCtrl), String("NID_COPY"));
    SetAppHotKeys(appKeys.Get());
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->AppendItem(String("Edit"), String("NID_EDIT"));
    // The items are cloned, so menus[0] keeps its own. Inserting at the current count appends,
    // which keeps Copy before Cut.
    for (const auto& item : menus[0]->mItems) // Edit > Copy, Cut
        menu->GetItem(0)->InsertItem(menu->GetItem(0)->GetItemCount(), item->CloneItem());
    // From here on the list has a menu of its own, and this one is shown instead of the groups
    // from the string table.
    list->SetMenu(menu);
    list->ReceiveNotification(nullptr, ConstRCPtr<LNotification>(LNotification::Create("NID_COPY").Get()));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "the leaf's hot key reaches the application's table";
    list->ReceiveNotification(nullptr, ConstRCPtr<LNotification>(LNotification::Create("NID_EDIT").Get()));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "not for the item holding the sub-menu";
    SetAppHotKeys(nullptr);

    window->ProcessMouseMove({50, 50}, 0, 0);
    // Button 4 pressed and released on the list is what opens the menu.
    window->ProcessMouseButton(0, 4, 0, {50, 50}, 0);
    window->ProcessMouseButton(1, 4, 0, {50, 50}, 0);
    auto* popup = dynamic_cast<LPopupMenu*>(list->FindChildByName(String("contextMenu")).Get());
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->GetMenu(), nullptr);
    // The popup works on its own copy, so what it does to the items leaves the list's menu alone.
    EXPECT_NE(popup->GetMenu(), menu) << "the menu shows a copy";
    EXPECT_EQ(popup->GetMenu()->GetItem(0)->mId, String("NID_EDIT"));
    EXPECT_TRUE(popup->IsVisible(false));
}

TEST_F(ControlLooks, HoverAppliesTheControlsCursor)
{
    auto c = MakeControl(top, "c", {0, 0, true, 0, 0, 50, 50});
    // Set before the hover, because the control's cursor replaces this one and the window has to
    // put 7 back afterwards.
    window->SetCursor(7);
    c->SetCursor(3);
    window->ProcessMouseMove({10, 10}, 0, 0);
    EXPECT_EQ(window->GetCursor(), 3);
    window->ProcessMouseMove({300, 300}, 0, 0);
    EXPECT_EQ(window->GetCursor(), 7) << "the cursor it replaced comes back";
}

} // namespace

namespace {

TEST_F(ControlLooks, LooksComeFromTheSkinAndSurviveItsReapplication)
{
    auto d = LControlDescriptor::Create("Control", "button");
    // The middle entry is null to show that looks keep their index: the third is still look 2 and
    // does not move up.
    d->mLookSet.mLooks = {RCPtr<LLookDescriptor>(new LLookDescriptor(0xFF112233u)), nullptr,
                          RCPtr<LLookDescriptor>(new LLookDescriptor(0xFF445566u, {2, 2, 2, 2}))};
    RCPtr<LControl> button = LControl::CreateInstance<LControl>(top, d);
    ASSERT_EQ(button->GetLookCount(), 3u);
    EXPECT_FALSE(button->HasLook(1)) << "a null look stays a hole";
    EXPECT_EQ(button->GetActiveLookIndex(), 0) << "look 0 selected on first creation";
    // The label is set before the new skin arrives, so its text has to be carried over to a look
    // that did not exist yet.
    button->SetLabel(String("Cue"), false);

    // A new skin for the living control: new looks, the label kept and re-sent.
    auto skin = LControlDescriptor::Create("Control", "button");
    skin->mLookSet.mLooks = {RCPtr<LLookDescriptor>(new LLookDescriptor(0xFF778899u))};
    button->ApplyDescriptor(skin);
    // The three old looks are replaced, not merged, so one remains.
    ASSERT_EQ(button->GetLookCount(), 1u);
    EXPECT_EQ(button->GetLook(0)->GetText(), String("Cue"));
    EXPECT_EQ(button->GetLabel(), String("Cue"));

    // A re-applied top-level control fills its window.
    top->ApplyDescriptor(LControlDescriptor::Create("Control", "top"));
    // The descriptor gives no size, so the rectangle comes from the window, whose default is 1024
    // by 768.
    EXPECT_EQ(top->GetRect(), RectT<double>(0, 0, 1024, 768));
}

} // namespace
