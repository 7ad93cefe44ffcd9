// Panels under a root window: Tab traversal across nested panels, Ctrl+Tab,
// sibling keys handed down into sub-panels and keys nobody used reaching the
// application's hot keys.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/System/HotKeyManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::MakeControl;

// Sets the cycling flag from a derived constructor, so that Tab wraps inside this panel where a
// plain LPanel passes it on to its parent.
class CyclingPanel : public LPanel
{
public:
    CyclingPanel(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name)
    {
        mTabCycling = true;
    }
};

struct PanelWindow : testing::Test
{
    PanelWindow()
    {
        window = LRootWindow::Create();
        top = MakeControl<LPanel>(nullptr, "top");
        window->SetRootControl(top);
    }
    // The hot key manager is set for the whole application, so it is taken back here; otherwise
    // the next test would start with the keys of this one.
    ~PanelWindow() override
    {
        SetAppHotKeys(nullptr);
        window->SetRootControl(nullptr);
    }
    // Gives an empty string when nothing has the focus, so comparisons need no null check.
    std::string Focused() const
    {
        const RCPtr<LControl> c = window->GetFocusedControl();
        return c ? c->GetName().GetCString() : "";
    }
    // Sends the key through the window, as real input would go, and reads the focus only after the
    // dispatch has returned.
    std::string Press(const KeyCode& key)
    {
        window->DispatchKeyParam(LKeyParam::Create(key, true));
        return Focused();
    }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(PanelWindow, TabAndShiftTabCrossNestedPanels)
{
    // top: panel A (a1, a2), b, panel C (c1, hidden, disabled, unfocusable, c2)
    auto a = MakeControl<LPanel>(top, "A", {0});
    MakeControl(a, "a1", {0});
    auto a2 = MakeControl(a, "a2", {1});
    MakeControl(top, "b", {1});
    auto c = MakeControl<LPanel>(top, "C", {2});
    MakeControl(c, "c1", {0});
    // This control and the next two each fail one condition for taking the focus, so a Tab from c1
    // has to step over three neighbours to reach c2.
    MakeControl(c, "hidden", {1})->SetVisible(false);
    MakeControl(c, "disabled", {2})->SetEnabled(false);
    MakeControl(c, "unfocusable", {3})->SetNotFocusable(true);
    MakeControl(c, "c2", {4});
    a2->SetFocus(true);
    ASSERT_EQ(Focused(), "a2");

    std::vector<std::string> forward, backward;
    // Five controls can take the focus, so five presses make one full round and end on a2 again,
    // which is also where the backward round starts.
    for (int i = 0; i < 5; ++i)
        forward.push_back(Press(qm25ta::Tab()));
    EXPECT_EQ(forward, (std::vector<std::string>{"b", "c1", "c2", "a1", "a2"}))
        << "a Tab that wraps a nested panel goes on in its parent; the top level cycles";
    for (int i = 0; i < 5; ++i)
        backward.push_back(Press(qm25ta::Tab(kModifierShift)));
    EXPECT_EQ(backward, (std::vector<std::string>{"a1", "c2", "c1", "b", "a2"}));
}

TEST_F(PanelWindow, ACyclingPanelKeepsTheTabInside)
{
    auto a = MakeControl<CyclingPanel>(top, "A", {0});
    MakeControl(a, "a1", {0});
    auto a2 = MakeControl(a, "a2", {1});
    MakeControl(top, "b", {1});
    a2->SetFocus(true);
    // From the last control the Tab wraps to a1 rather than going on to b, and Shift+Tab wraps the
    // other way.
    EXPECT_EQ(Press(qm25ta::Tab()), "a1");
    EXPECT_EQ(Press(qm25ta::Tab(kModifierShift)), "a2");

    // The panel itself swallows a plain Tab, not Ctrl+Tab.
    EXPECT_EQ(a->ProcessKey(LKeyParam::Create(qm25ta::Tab(), true)), 0);
    // A result of 0 means the key was used, 1 that it is still free for someone else.
    EXPECT_EQ(a->ProcessKey(LKeyParam::Create(qm25ta::Tab(kModifierCtrl), true)), 1);
    EXPECT_EQ(top->ProcessKey(LKeyParam::Create(qm25ta::Tab(), true)), 1) << "a plain panel swallows nothing";
}

TEST_F(PanelWindow, CtrlTabEscalatesAtOnce)
{
    auto a = MakeControl<LPanel>(top, "A", {0});
    auto a1 = MakeControl(a, "a1", {0});
    MakeControl(a, "a2", {1});
    MakeControl(top, "b", {1});
    a1->SetFocus(true);
    // The key object is kept in a variable because the dispatch records in it the controls it
    // passed, and the path is read afterwards.
    RCPtr<LKeyParam> key = LKeyParam::Create(qm25ta::Tab(kModifierCtrl), true);
    window->DispatchKeyParam(key);
    EXPECT_EQ(Focused(), "a1") << "no panel moves the focus; the top level drops the key";
    std::vector<std::string> path;
    for (const RCPtr<LControl>& c : key->path)
        path.push_back(c->GetName().GetCString());
    EXPECT_EQ(path, (std::vector<std::string>{"a1", "A", "top"}));
}

TEST_F(PanelWindow, SiblingKeysReachSubPanelsAndUnusedKeysTheApplication)
{
    RCPtr<LNotificationCenter> centre = LNotificationCenter::Create(String("panel keys"));
    // The centre serves as the queue the manager posts to. Nothing here empties it, so the queued
    // count only grows and each step compares it with the total so far.
    RCPtr<LGlobalHotKeyManager> appKeys(new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(centre.Get())));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(32, 0), String("NID_APP_SPACE"));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(112, 0), String("NID_HELP_REQ"));
    SetAppHotKeys(appKeys.Get());

    // a1 is deep in panel A; the player serving space is deep in panel B.
    auto a = MakeControl<LPanel>(top, "A", {0});
    auto inner = MakeControl<LPanel>(a, "inner", {0});
    auto a1 = MakeControl(inner, "a1", {0});
    // The sub-panel B serves F3 itself.
    appKeys->AddHotKey(KeyCode::FromVirtualKey(114, 0), String("NID_APP_F3"));
    // The table has to be registered before the control named in its key is made, since the hot
    // keys are taken from it at creation. An entry joins the notification name to the key that
    // posts it.
    LControlFactory::Get().RegisterStringTable(String("Control|B"),
                                               LStringTable::Create({{"LHK.NID_B_F3", String("VKEY_F3")}}));
    auto b = MakeControl<LPanel>(top, "B", {1});
    LControlFactory::Get().RegisterStringTable(
        String("Control|player"), LStringTable::Create({{"LHK.NID_PLAY", String("VKEY_SPACE")}}));
    auto player = MakeControl(b, "player", {0});
    // The tables are dropped once both controls exist; the check below shows that player keeps its
    // hot key without them.
    LControlFactory::Get().Clear();
    ASSERT_TRUE(player->HasHotKey(String("NID_PLAY")));
    a1->SetFocus(true);

    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(32, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 0) << "the player in the other sub-panel used space";
    // Disabling the player is the only difference between the two space presses, so the count
    // going from 0 to 1 shows that a disabled control doesn't use the key.
    player->SetEnabled(false);
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(32, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "nobody used it: the application's hot key";
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(112, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 2) << "F1 climbs both panels to the application";
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(113, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 2) << "an unbound key posts nothing";
    ASSERT_TRUE(b->HasHotKey(String("NID_B_F3")));
    // F3 is bound both in B and in the application. The count staying at 2 shows that B is asked
    // first, although the focus is in panel A.
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(114, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 2) << "the sub-panel's own hot key used F3";
}

} // namespace
