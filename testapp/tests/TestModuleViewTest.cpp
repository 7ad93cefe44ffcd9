// The test module view's bookkeeping of the modules it binds, and the
// control-path helpers beside it.

#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/ProgramControls.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Controls/MultiStateButton.h"
#include "UI/DeviceView.h"
#include "UI/TestAppCommon/MultiLookLabel.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using R = ITestModule::TestResult;

class FixedModule : public ITestModule
{
public:
    explicit FixedModule(R result) : mResult(result) {}
    R GetTestResult() override { return mResult; }
    void ResetTestResults() override
    {
        mResult = Untested;
        ++resets;
    }
    R mResult;
    int resets = 0;
};

class Announcements : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        auto* data = dynamic_cast<const LTestResultNotificationData*>(n->GetPayload().Get());
        received.push_back(data ? static_cast<int>(data->mResult) : -1);
    }
    std::vector<int> received;
};

// A page whose result the test sets, as its tests would.
class ResultPage : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
    R GetTestResult() override { return mResult; }
    void ResetTestResults() override
    {
        ++resets;
        Report(Untested);
    }
    void Report(R result)
    {
        mResult = result;
        PostTestResult(Variant());
    }
    R mResult = Untested;
    int resets = 0;
};

class Views : public testing::Test
{
protected:
    void SetUp() override
    {
        qm25ta::RegisterProgramControls();
        qm25ta::RegisterControlClass(String("Test.ModuleView"), &LControl::CreateInstance<LTestModuleView>);
        qm25ta::RegisterControlClass(String("Test.Page"), &LControl::CreateInstance<ResultPage>);
    }
    void TearDown() override { LControlFactory::Get().Clear(); }

    RCPtr<LTestModuleView> MakeView()
    {
        auto d = qm25ta::LooksDescriptor("Test.ModuleView", "view", {}, 1);
        auto group = qm25ta::LooksDescriptor("TestApp.HardwareControl.ButtonGroup", "group", {}, 1, {}, d);
        qm25ta::LooksDescriptor("Framework.Label", "title", {}, 1, {}, group);
        return RCPtr<LTestModuleView>(
            dynamic_cast<LTestModuleView*>(LControl::CreateInstance<LTestModuleView>(nullptr, d).Get()));
    }
};

TEST_F(Views, AViewCombinesWhatItBindsAndAnnouncesEveryChange)
{
    const RCPtr<LTestModuleView> view = MakeView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetTestModules().GetCount(), 0) << "no module below it";
    EXPECT_EQ(view->GetTestResult(), R::Untested);
    RCPtr<Announcements> heard(new Announcements);
    heard->Subscribe(RCPtr<LNotificationDistributor>(view.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT);
    view->ResetTestResults();
    EXPECT_EQ(heard->received, std::vector<int>{0});

    RCPtr<FixedModule> passed(new FixedModule(R::Passed)), failed(new FixedModule(R::Failed));
    EXPECT_EQ(view->AddTestModule(passed), 0);
    EXPECT_EQ(view->AddTestModule(failed), 0);
    EXPECT_EQ(view->GetTestResult(), R::Failed);
    failed->PostTestResult(Variant());
    EXPECT_EQ(heard->received.back(), 1);

    view->ResetFailedSubtests();
    EXPECT_EQ(failed->resets, 1);
    EXPECT_EQ(passed->resets, 0);
    EXPECT_EQ(view->GetTestResult(), R::Untested);
    EXPECT_EQ(heard->received.size(), 2u) << "the reset of failed tests announces nothing itself";

    // Twice bound, once subscribed; removed once, the other entry hears
    // nothing any more.
    EXPECT_EQ(view->AddTestModule(passed), 1);
    EXPECT_EQ(view->GetTestModules().GetCount(), 3);
    passed->PostTestResult(Variant());
    EXPECT_EQ(heard->received.size(), 3u) << "one announcement per notification";
    EXPECT_EQ(view->RemoveTestModule(passed), 2);
    passed->PostTestResult(Variant());
    EXPECT_EQ(heard->received.size(), 3u);
    RCPtr<FixedModule> stranger(new FixedModule(R::Passed));
    EXPECT_EQ(view->RemoveTestModule(stranger), 1);
    EXPECT_EQ(view->RemoveAllTestModules(), 0);
    EXPECT_EQ(view->GetTestModules().GetCount(), 0);
    failed->PostTestResult(Variant());
    EXPECT_EQ(heard->received.size(), 3u);
    EXPECT_EQ(view->AddTestModule(nullptr), QF_E_INVALIDARG);
}

TEST_F(Views, ControlPathsAndLookIndices)
{
    const RCPtr<LTestModuleView> view = MakeView();
    const RCPtr<LControl> root(view.Get());
    const RCPtr<LControl> title = view->FindChildByName(String("group"))->FindChildByName(String("title"));
    ASSERT_TRUE(title);
    struct Row
    {
        const char* path;
        LControl* found;
    };
    const Row rows[] = {
        {"", nullptr},           {"group/title", title.Get()},
        {"/group", root.Get()},  {"group//title", view->FindChildByName(String("group")).Get()},
        {"group/none", nullptr}, {"title", nullptr}};
    for (const Row& row : rows)
        EXPECT_EQ(UIUtils::FindControlByPath(root, String(row.path)).Get(), row.found) << row.path;
    EXPECT_EQ(UIUtils::FindChildControl(root, StringArrayT()).Get(), nullptr);
    EXPECT_EQ(UIUtils::FindChildControl(root, UIUtils::MakeControlPath("group", "", "title")).Get(),
              title.Get());
    {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(UIUtils::MakeControlPath("", "title").GetCount(), 1);
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/UIUtils", 17));
    }
    EXPECT_STREQ(UIUtils::JoinControlPath("a", "b").GetCString(), "a/b");

    LMultiLookLabel label(nullptr, String("arrow"));
    for (int32_t index : {-1, 0, 4})
        EXPECT_TRUE(label.IsValidLookIndex(index)) << index;
    EXPECT_FALSE(label.IsValidLookIndex(5));
}

// A tab control under parent with one tab per (class, name) page; the page
// descriptors in order.
std::vector<RCPtr<LControlDescriptor>> AddTabs(const RCPtr<LControlDescriptor>& parent,
                                               const std::vector<std::pair<const char*, const char*>>& pages)
{
    auto tabs =
        LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl"), String("tabControl"), parent);
    auto buttons = LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl.ButtonHolder"),
                                              String("buttonHolder"), tabs);
    auto holder = LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl.PageHolder"),
                                             String("pageHolder"), tabs);
    std::vector<RCPtr<LControlDescriptor>> made;
    for (const auto& [classKey, name] : pages) {
        qm25ta::LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", name, {}, 9,
                                {{"NUMBER_OF_STATES", String("9")}}, buttons);
        made.push_back(LControlDescriptor::Create(String(classKey), String(name), holder));
    }
    return made;
}

struct TabViews : Views
{
    void Make(int pages)
    {
        auto d = LControlDescriptor::Create(String("TestApp.DiagnosticPage"), String("ioPage"));
        std::vector<std::pair<const char*, const char*>> list;
        for (int i = 0; i < pages; ++i)
            list.emplace_back("Test.Page", kNames[i]);
        AddTabs(d, list);
        view = RCPtr<LTabControlTestModuleView>(dynamic_cast<LTabControlTestModuleView*>(
            LControl::CreateInstance<LTabControlTestModuleView>(nullptr, d).Get()));
        ASSERT_TRUE(view);
        window = LRootWindow::Create();
        window->SetRootControl(RCPtr<LControl>(view.Get()));
    }
    ~TabViews() override
    {
        if (window)
            window->SetRootControl(nullptr);
    }
    RCPtr<ResultPage> Page(int i)
    {
        return RCPtr<ResultPage>(dynamic_cast<ResultPage*>(Tabs()->GetPageAt(i).Get()));
    }
    RCPtr<LTabControl> Tabs() { return view->EnsureTabControl(); }
    int32_t ButtonState(int i)
    {
        return dynamic_cast<LMultiStateButton*>(Tabs()->GetTabButtonAt(i).Get())->GetState();
    }
    static constexpr const char* kNames[] = {"ethernet", "usb", "wifi", "bluetooth"};
    RCPtr<LTabControlTestModuleView> view;
    RCPtr<LRootWindow> window;
};

TEST_F(TabViews, APassedPageMovesTheSelectionToTheNextThatNeedsTesting)
{
    Make(3);
    EXPECT_EQ(view->GetTestModules().GetCount(), 3) << "the pages, not their insides";
    EXPECT_EQ(Tabs()->GetSelectedTabIndex(), 0);
    Page(1)->Report(R::Testing);
    Page(0)->Report(R::Passed);
    EXPECT_EQ(Tabs()->GetSelectedTabIndex(), 2) << "the page still testing is skipped";
    EXPECT_TRUE(Page(2)->GetParent()->IsEnabled(false)) << "entered";
    EXPECT_EQ(ButtonState(0), 2);
    EXPECT_EQ(ButtonState(1), 3);
    Page(2)->Report(R::Failed);
    EXPECT_EQ(ButtonState(2), 5) << "selected and entered: result + 4";

    // All passed: the selection stays on the last.
    Page(1)->Report(R::Passed);
    Page(2)->Report(R::Passed);
    EXPECT_EQ(Tabs()->GetSelectedTabIndex(), 2);
    EXPECT_EQ(view->GetTestResult(), R::Passed);

    // Escape inside a page returns to the tab buttons; Tab is dropped.
    EXPECT_EQ(view->OnUnhandledChildKey(LKeyParam::Create(KeyCode::FromVirtualKey(27, 0), false)), 0);
    EXPECT_FALSE(Page(2)->GetParent()->IsEnabled(false));
    EXPECT_EQ(ButtonState(2), 2) << "no longer entered";
    EXPECT_EQ(view->OnUnhandledChildKey(LKeyParam::Create(qm25ta::Tab(kModifierShift), false)), 0);
}

// The screen as the operator's keyboard meets it: a control before and after
// a tabbed view whose first page is itself a tabbed view; every page holds a
// focusable field.
struct TabFocus : Views
{
    void SetUp() override
    {
        Views::SetUp();
        auto screen = LControlDescriptor::Create(String("Framework.Panel"), String("screen"));
        qm25ta::LooksDescriptor("Framework.Button", "before", {0}, 1, {}, screen);
        auto outer = qm25ta::LooksDescriptor("TestApp.DiagnosticPage", "outer", {1}, 1, {}, screen);
        qm25ta::LooksDescriptor("Framework.Button", "after", {2}, 1, {}, screen);
        const auto outerPages = AddTabs(outer, {{"TestApp.DiagnosticPage", "io"}, {"Test.Page", "usb"}});
        qm25ta::LooksDescriptor("Framework.Button", "usbField", {}, 1, {}, outerPages[1]);
        for (const auto& page : AddTabs(outerPages[0], {{"Test.Page", "ethernet"}, {"Test.Page", "wifi"}}))
            qm25ta::LooksDescriptor("Framework.Button", (page->mName + String("Field")).GetCString(), {}, 1,
                                    {}, page);
        top = LControl::CreateInstance<LPanel>(nullptr, screen);
        ASSERT_TRUE(top);
        window = LRootWindow::Create();
        window->SetRootControl(top);
        this->outer = View(top->FindChildByName(String("outer")));
        ASSERT_TRUE(this->outer);
        inner = View(this->outer->EnsureTabControl()->GetPageAt(0));
        ASSERT_TRUE(inner);
    }
    void TearDown() override
    {
        if (window)
            window->SetRootControl(nullptr);
        Views::TearDown();
    }
    static RCPtr<LTabControlTestModuleView> View(const RCPtr<LControl>& control)
    {
        return RCPtr<LTabControlTestModuleView>(dynamic_cast<LTabControlTestModuleView*>(control.Get()));
    }
    static RCPtr<LControl> Holder(const RCPtr<LTabControlTestModuleView>& view)
    {
        return view->EnsureTabControl()->GetPageAt(0)->GetParent();
    }
    std::string Press(const KeyCode& key)
    {
        window->DispatchKeyParam(LKeyParam::Create(key, true));
        const RCPtr<LControl> focused = window->GetFocusedControl();
        return focused ? focused->GetName().GetCString() : "";
    }
    RCPtr<LControl> top;
    RCPtr<LRootWindow> window;
    RCPtr<LTabControlTestModuleView> outer, inner;
};

TEST_F(TabFocus, CtrlTabClimbsOneGroupPerPressAndLeavesTheViewFromItsTabs)
{
    // The operator works in the inner page "ethernet".
    const RCPtr<LControl> field =
        inner->EnsureTabControl()->GetPageAt(0)->FindChildByName(String("ethernetField"));
    ASSERT_TRUE(field);
    Holder(outer)->SetEnabled(true);
    Holder(inner)->SetEnabled(true);
    field->SetFocus(true);
    ASSERT_EQ(window->GetFocusedControl(), field);

    // First press: out of the inner page to the inner tab buttons.
    EXPECT_EQ(Press(qm25ta::Tab(kModifierCtrl)), "ethernet");
    EXPECT_FALSE(Holder(inner)->IsEnabled(false));
    EXPECT_TRUE(Holder(outer)->IsEnabled(false)) << "still inside the outer page";
    // Second: the inner view is not at the top, so the request climbs to the
    // outer view, which returns to its own tab buttons.
    EXPECT_EQ(Press(qm25ta::Tab(kModifierCtrl)), "io");
    EXPECT_FALSE(Holder(outer)->IsEnabled(false));
    // Third: among the tab buttons of the top view, it leaves the view as a
    // plain Tab would, in either direction.
    EXPECT_EQ(Press(qm25ta::Tab(kModifierCtrl)), "after");
    outer->EnsureTabControl()->GetTabButtonAt(0)->SetFocus(true);
    EXPECT_EQ(Press(qm25ta::Tab(kModifierCtrl | kModifierShift)), "before");

    // A click on a tab enters its page; a Shift+Ctrl request there is an
    // Escape too. A plain Tab is the panels' own traversal, which leaves the
    // page's only field for the next control of the screen.
    outer->EnsureTabControl()->GetTabButtonAt(1)->Post(LNotification::Create("NID_LEFT_CLICK"));
    EXPECT_EQ(outer->EnsureTabControl()->GetSelectedTabIndex(), 1);
    ASSERT_TRUE(Holder(outer)->IsEnabled(true));
    const RCPtr<LControl> usbField =
        outer->EnsureTabControl()->GetPageAt(1)->FindChildByName(String("usbField"));
    usbField->SetFocus(true);
    EXPECT_EQ(Press(qm25ta::Tab()), "after");
    EXPECT_TRUE(Holder(outer)->IsEnabled(false)) << "a plain Tab changes no focus mode";
    usbField->SetFocus(true);
    EXPECT_EQ(Press(qm25ta::Tab(kModifierCtrl | kModifierShift)), "usb");
    EXPECT_FALSE(Holder(outer)->IsEnabled(false));
}

TEST_F(TabViews, TheResetButtonResetsThePageOnShowAndAHoldEverything)
{
    auto root = LControlDescriptor::Create(String("TestApp.DeviceView"), String("viewDevice"));
    // The reset works on the selected test of the selected group.
    const auto outer = AddTabs(root, {{"TestApp.UITestPage", "ui"}});
    AddTabs(outer[0], {{"Test.Page", "ethernet"}, {"Test.Page", "usb"}});
    qm25ta::LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", "resetButton", {}, 1, {}, root);
    RCPtr<LDeviceView> device(
        dynamic_cast<LDeviceView*>(LControl::CreateInstance<LDeviceView>(nullptr, root).Get()));
    ASSERT_TRUE(device);
    uint32_t now = 0xFFFFF000u; // the counter wraps during a hold
    device->SetTickSource([&] { return now; });
    auto group = RCPtr<LTabControlTestModuleView>(
        dynamic_cast<LTabControlTestModuleView*>(device->EnsureTabControl()->GetPageAt(0).Get()));
    ASSERT_TRUE(group);
    auto page = [&](int i) {
        return RCPtr<ResultPage>(dynamic_cast<ResultPage*>(group->EnsureTabControl()->GetPageAt(i).Get()));
    };
    const RCPtr<LControl> reset = device->FindChildByName(String("resetButton"));

    struct Row
    {
        uint32_t heldMs;
        int showReset, everyReset;
    };
    // The page on show is reset at the press; after a hold of more than
    // three seconds every page once more, however long it lasts.
    const Row rows[] = {{500, 1, 0}, {2000, 1, 0}, {4000, 1, 1}, {60000, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.heldMs);
        const int shown = page(0)->resets, other = page(1)->resets;
        reset->Post(LNotification::Create("NID_MOUSE_DOWN"));
        for (uint32_t t = 0; t <= row.heldMs; t += 250) {
            now += 250;
            device->ProcessIdle();
        }
        reset->Post(LNotification::Create("NID_MOUSE_UP"));
        now += 5000;
        device->ProcessIdle(); // released: nothing more
        EXPECT_EQ(page(0)->resets - shown, row.showReset + row.everyReset);
        EXPECT_EQ(page(1)->resets - other, row.everyReset);
    }
}

} // namespace
