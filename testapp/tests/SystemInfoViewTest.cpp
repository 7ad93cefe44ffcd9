// The diagnostic page that shows "ip addr": when it runs the command and
// what it shows, through a recording command runner.

#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/ProgramControls.h"
#include "tests/support/RecordingCommandRunner.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "UI/KB90Common/SystemInfoView.h"
#include "QFFramework/Notification/Notification.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace QF;

// Registers the controls for each test and clears the factory afterwards, so no registration
// carries over to the next test.
struct SystemInfo : testing::Test
{
    SystemInfo() { qm25ta::RegisterProgramControls(); }
    ~SystemInfo() override
    {
        // The view is released before the factory is cleared, so it does not outlive the
        // registrations it was created from.
        view = nullptr;
        LControlFactory::Get().Clear();
    }
    // Builds the page from a small descriptor tree without a parent control. The label can be left
    // out to provoke the failure during creation. The cast gives null if the factory made a
    // different type, which the callers check.
    RCPtr<KB90::LSystemInfoView> Make(bool withLabel = true)
    {
        auto d = LControlDescriptor::Create(String("TestApp.Diagnostic.SystemInfoView"), String("info"));
        if (withLabel)
            qm25ta::LooksDescriptor("Framework.Label", "systemInfoLabel", {}, 1, {}, d);
        qm25ta::LooksDescriptor("Framework.Button", "refreshButton", {}, 1, {}, d);
        return RCPtr<KB90::LSystemInfoView>(dynamic_cast<KB90::LSystemInfoView*>(
            LControlFactory::Get().CreateChildControl(d, nullptr).Get()));
    }
    std::string Shown() const
    {
        return view->FindChildByName(String("systemInfoLabel"))->GetLabel().GetCString();
    }
    // Counts the commands of the fixture's own runner; those that went to a runner put in its
    // place by a test are not included.
    size_t Runs() const { return runner.Commands().size(); }

    qm25ta::RecordingCommandRunner runner;
    // Declared after the runner it refers to, so it is destroyed first and never points to a
    // runner that is gone.
    qm25ta::ScopedCommandRunner scoped{runner};
    RCPtr<KB90::LSystemInfoView> view;
};

TEST_F(SystemInfo, EnteringThePageRunsTheCommandAndLeavingItDoesNot)
{
    runner.Script("ip addr", {"1: lo: <LOOPBACK,UP>\n", 0});
    view = Make();
    ASSERT_TRUE(view);
    // Creating the page must not run the command yet; that waits for the focus.
    EXPECT_EQ(Runs(), 0u);
    // A change of condition bits, the trace text it must print, or null for none, and how many
    // commands it must start.
    struct Row
    {
        uint32_t before, after;
        const char* trace;
        size_t runs;
    };
    // Focus on the view (0x1) or inside it (0x2) newly set activates.
    const Row rows[] = {
        {0x0, 0x1, "System Info Page activates", 1},
        {0x1, 0x0, "System Info Page deactivates", 0},
        {0x1, 0x2, "System Info Page activates", 1},
        {0x3, 0x3, nullptr, 0},
        {0x0, 0x800, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.before) + " -> " + std::to_string(row.after));
        // The runner keeps adding up over the rows, so each row is judged by the difference.
        const size_t before = Runs();
        testing::internal::CaptureStderr();
        view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(row.before, row.after, {})));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Runs() - before, row.runs);
        if (row.trace)
            EXPECT_NE(trace.find(row.trace), std::string::npos) << trace;
        else
            EXPECT_EQ(trace.find("System Info Page"), std::string::npos) << trace;
    }
    // Two rows ran the command, yet its output appears once below the heading: a new run replaces
    // the old text.
    EXPECT_EQ(Shown(), "ip addr:\n\n1: lo: <LOOPBACK,UP>\n");
    EXPECT_EQ(view->GetTestResult(), ITestModule::Untested);
}

TEST_F(SystemInfo, TheRefreshButtonShowsTheLatestOutputOnly)
{
    view = Make();
    ASSERT_TRUE(view);
    const RCPtr<LControl> button = view->FindChildByName(String("refreshButton"));
    runner.Script("ip addr", {"first\n", 0});
    button->Post(LNotification::Create("NID_LEFT_CLICK"));
    qm25ta::RecordingCommandRunner second;
    second.Script("ip addr", {"second\n", 0});
    {
        // Stands in for the fixture's runner during the second click, so each of the two runners
        // records one command and the sum below is 2.
        qm25ta::ScopedCommandRunner now{second};
        button->Post(LNotification::Create("NID_LEFT_CLICK"));
    }
    EXPECT_EQ(Runs() + second.Commands().size(), 2u);
    EXPECT_EQ(Shown(), "ip addr:\n\nsecond\n");

    // A command that cannot start leaves the heading alone.
    qm25ta::RecordingCommandRunner failing;
    // An empty output with -1 plays the command that could not be started.
    failing.Script("ip addr", {"", -1});
    qm25ta::ScopedCommandRunner now{failing};
    view->Refresh();
    EXPECT_EQ(Shown(), "ip addr:\n\n");
}

TEST_F(SystemInfo, APageWithoutItsLabelIsNotCreated)
{
    try {
        // Creation has to throw. The next line is reached if it does not, and turns that into a
        // failure.
        Make(false);
        ADD_FAILURE() << "created without its label";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot find child systemInfoLabel"), std::string::npos)
            << e.what();
    }
}

} // namespace
