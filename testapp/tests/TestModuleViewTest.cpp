// The test module view's bookkeeping of the modules it binds, and the
// control-path helpers beside it.

#include "AssertionRecorder.h"
#include "ControlClassRegistration.h"
#include "ControlTestSupport.h"

#include "Application/StandardControls.h"
#include "ControlBase/ControlFactory.h"
#include "TestAppCommon/MultiLookLabel.h"
#include "TestAppCommon/TestModuleView.h"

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

class Views : public testing::Test
{
protected:
    void SetUp() override
    {
        auto registrar = [](const String& key, ControlCreator create) {
            return LControlFactory::Get().RegisterControlClass(key, std::move(create));
        };
        RegisterStandardControls(registrar);
        RegisterTestAppControlClasses(registrar);
        registrar(String("Test.ModuleView"), &LControl::CreateInstance<LTestModuleView>);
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
    EXPECT_STREQ(UIUtils::JoinControlPath(UIUtils::MakeControlPath("a", "b")).GetCString(), "a/b");

    LMultiLookLabel label(nullptr, String("arrow"));
    for (int32_t index : {-1, 0, 4})
        EXPECT_TRUE(label.IsValidLookIndex(index)) << index;
    EXPECT_FALSE(label.IsValidLookIndex(5));
}

} // namespace
