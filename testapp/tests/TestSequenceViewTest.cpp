// The I/O test page as a technician drives it: a fresh page, a start click,
// tests that pass, fail, abort or end without a verdict, the logs behind the
// labels; every status travels main control -> root module engine ->
// parameter change -> the page's module before a label shows it.

#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/ProgramControls.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "Engine/KB90Common/Platform/KB90Memory.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "UI/TestAppCommon/MidiTestSequenceView.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "Engine/TestAppCommon/TestEngineFactory.h"
#include "UI/TestAppCommon/TestSequenceView.h"
#include "Engine/TestAppCommon/ThreadedTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace QF;
using qm25ta::StandInDevice;
using qm25ta::WaitFor;
using R = ITestModule::TestResult;
using IOPageView = LTestSequenceView<IIOTests>;

// Logs its lines, then waits for the gate before it returns its result. While the gate is closed,
// the test counts as running and its log holds still, so the page's intermediate state can be
// checked without racing the run.
class GatedTest : public LThreadedTest
{
public:
    GatedTest(std::vector<std::string> lines, int32_t result, RCPtr<LEvent> gate)
        : mLines(std::move(lines)), mResult(result), mGate(std::move(gate))
    {
    }
    int32_t RunTest() override
    {
        for (const std::string& line : mLines)
            Log(String(line.c_str()));
        // A null gate lets the test finish at once. With a gate the wait has no time limit, so
        // whoever holds the gate has to signal it, or the run never ends.
        if (mGate)
            mGate->Wait(kWaitForever);
        return mResult;
    }

private:
    std::vector<std::string> mLines;
    int32_t mResult;
    RCPtr<LEvent> mGate;
};

// The index into this array is the label number used by Label, Texts and Looks. It is not the
// parameter offset: Ethernet is label 0, but its status sits at offset 3 and its log at offset 7.
const char* const kLabels[] = {"ethernetTestStatusLabel", "bluetoothTestStatusLabel", "usbBTestStatusLabel",
                               "wifiTestStatusLabel"};

// Builds the five status words a label chooses from, plus the format that surrounds them. A null
// format leaves the LABEL entry out altogether, which is different from an empty one.
RCPtr<LStringTable> LabelStrings(const char* format)
{
    LStringTable::Map strings = {{"TEST_UNTESTED_LABEL", String("untested")},
                                 {"TEST_FAILED_LABEL", String("failed")},
                                 {"TEST_PASSED_LABEL", String("passed")},
                                 {"TEST_TESTING_LABEL", String("testing")},
                                 {"TEST_INCONCLUSIVE_LABEL", String("inconclusive")}};
    if (format)
        strings.emplace("LABEL", String(format));
    return LStringTable::Create(strings);
}

// Holds everything a page needs: the engine, two factories that hand out gated tests, the control
// tree and the gates. A test registers its tests with AddTest first and builds the page
// afterwards, because the page looks its tests up while it is being created.
class IOPage : public testing::Test, public qm25ta::StandInEngine
{
protected:
    void SetUp() override
    {
        // Stops SetUp when the engine cannot be opened, so the factories and controls are not set
        // up on top of a failed engine.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());

        engines = LTestEngineFactory::Create();
        tests = LTestFactory::Create();
        // Both sources capture the fixture and read the member at the moment of the call. A test
        // may therefore replace engines or tests, and the next page built sees the new ones. For
        // the same reason TearDown clears the sources before the fixture goes away.
        SetTestEngineFactorySource([this] { return engines; });
        SetTestFactorySource([this] { return tests; });

        qm25ta::RegisterProgramControls();
    }
    void TearDown() override
    {
        // The gates open first: a test still waiting on one could not end, and the wait below for
        // the run to stop would not succeed.
        for (auto& gate : gates)
            gate->Signal();
        // The run is drained to its end while page, window and engine still exist, since its last
        // notifications are handled by them. Page is null when building failed or when a test kept
        // its controls elsewhere.
        if (page && page->GetExecuter())
            DrainUntil([&] { return !page->GetExecuter()->IsRunning(); });
        page = nullptr;
        // Detaches the tree from the window before the references are dropped, so the window no
        // longer refers to the main control.
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        SetTestEngineFactorySource(nullptr);
        SetTestFactorySource(nullptr);
        CloseEngine();
        Drain();
        LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }

    // Handles the notifications waiting in the default centre on the calling thread. Results from
    // the tests reach the labels only through such a pass.
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    // Drains before every check of the condition, since a state reported by a test shows in the
    // page only after its notification has been processed. Returns whether the condition came
    // true, so callers wrap it in ASSERT_TRUE.
    static bool DrainUntil(const std::function<bool()>& done)
    {
        return WaitFor([&] {
            Drain();
            return done();
        });
    }

    // A test under id that logs lines and, once its gate opens, returns result.
    void AddTest(const char* id, std::vector<std::string> lines, int32_t result)
    {
        RCPtr<LEvent> gate(new LEvent(false));
        // Gates are kept in the order of the AddTest calls, so gates[3] belongs to the fourth test
        // registered. TearDown relies on finding every gate here.
        gates.push_back(gate);
        // The lambda keeps the id as a plain pointer, so it has to outlive the factory; the
        // callers pass string literals.
        engines->Register(String(id), [id] { return RCPtr<LTestEngine>(new LTestEngine(String(id))); });
        // Lines, result and gate are captured by value. Each test the factory creates gets the
        // same gate, which is how a later Signal reaches a test object the fixture never sees.
        tests->Register(String(id), [lines, result, gate] {
            return RCPtr<LThreadedTest>(new GatedTest(lines, result, gate));
        });
    }

    // The page under a main control, its children named as in the skin;
    // omit leaves one of them out.
    void Build(const std::string& omit = "", const char* format = "Status: %s")
    {
        // The descriptors form the tree before any control exists: each child names its parent
        // descriptor, and creating the main control then creates the page and its children from
        // them.
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto pageDescriptor =
            LControlDescriptor::Create(String("TestApp.Device.IOTestView"), String("ioPage"), mainDescriptor);
        for (const char* name : kLabels) {
            if (omit == name)
                continue;
            // Four looks are needed because the status picks one: 0 untested, 1 failed or aborted,
            // 2 passed, 3 testing or inconclusive.
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, pageDescriptor);
            // The key is the page's class name, a bar and the child's name, as in
            // TestApp.Device.IOTestView|wifiTestStatusLabel. The table has to be registered before
            // the controls are created, since the label text is filled in then.
            LControlFactory::Get().RegisterStringTable(
                String((std::string("TestApp.Device.IOTestView|") + name).c_str()), LabelStrings(format));
        }
        if (omit != "startTestButton")
            qm25ta::LooksDescriptor("Framework.Button", "startTestButton", {}, 1, {}, pageDescriptor);
        if (omit != "logListBox")
            qm25ta::LooksDescriptor("Framework.ListBox", "logListBox", {0, 0, true, 0, 0, 200, 400}, 1, {},
                                    pageDescriptor);
        window = LRootWindow::Create();
        // Page setup runs inside this call. When a child or a test is missing it throws, so main
        // and page are not assigned, while window already holds the new window.
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        window->SetRootControl(main);
        // The cast gives null when the child is of another class, hence the ASSERT_TRUE(page) that
        // follows Build in the tests.
        page = RCPtr<IOPageView>(dynamic_cast<IOPageView*>(main->FindChildByName(String("ioPage")).Get()));
    }

    RCPtr<LTestStatusMultiLookLabel> Label(int i)
    {
        return RCPtr<LTestStatusMultiLookLabel>(
            dynamic_cast<LTestStatusMultiLookLabel*>(page->FindChildByName(String(kLabels[i])).Get()));
    }
    RCPtr<LListBox> LogList()
    {
        return RCPtr<LListBox>(dynamic_cast<LListBox*>(page->FindChildByName(String("logListBox")).Get()));
    }
    RCPtr<LControl> StartButton() { return page->FindChildByName(String("startTestButton")); }
    static void Click(const RCPtr<LControl>& control)
    {
        // Posted on the control itself. The tests check the new selection or the hidden button
        // straight afterwards, without a Drain, so the click has to take effect within this call.
        control->Post(LNotification::Create("NID_LEFT_CLICK"));
    }
    // Reads the value from the engine and not from the page, so a test can tell a wrong parameter
    // from a wrong label. Offset 0 is the module's combined status.
    int8_t Param(int32_t offset)
    {
        Variant v;
        engine->GetDeviceParamValue(ParamDescriptor(page->GetFirstParamID() + offset, Variant()), v);
        return v.ToInt8();
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(Label(i)->GetLabel().GetCString());
        return out;
    }
    // The look alone cannot tell testing from inconclusive, as both use look 3; tests that need
    // the difference compare the text too.
    std::vector<int> Looks()
    {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(Label(i)->GetActiveLookIndex());
        return out;
    }
    // Reads what the list box displays, which is the log of the selected label and not necessarily
    // that of the test now running.
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < LogList()->GetItemCount(); ++i)
            out.push_back(LogList()->GetItemText(static_cast<uint32_t>(i)).GetCString());
        return out;
    }

    RCPtr<LTestEngineFactory> engines;
    RCPtr<LTestFactory> tests;
    std::vector<RCPtr<LEvent>> gates;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> main;
    RCPtr<IOPageView> page;
};

TEST_F(IOPage, AFreshPageShowsEveryTestUntestedAndTheInstruction)
{
    for (const char* id : {"TID_IO_ETHERNET", "TID_IO_BLUETOOTH", "TID_IO_USBB", "TID_IO_WIFI"})
        AddTest(id, {}, 0);
    Build();
    ASSERT_TRUE(page);
    // The ID follows from where the module stands in the parameter tree. The other tests add
    // offsets to GetFirstParamID instead of repeating the number.
    EXPECT_EQ(page->GetFirstParamID(), 56) << "the page took its module's place in the tree";
    EXPECT_EQ(Texts(), std::vector<std::string>(4, "Status: untested"));
    EXPECT_EQ(Looks(), std::vector<int>(4, 0));
    EXPECT_EQ(page->GetSelectedLabel(), Label(0));
    // The first label is already selected, yet the list shows the instruction and not that test's
    // empty log until a label is clicked or a log arrives.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Tap on test status label to see the test log"});

    // Before any run a test's log is empty: nothing shown, nothing selected.
    Click(Label(1));
    EXPECT_EQ(page->GetSelectedLabel(), Label(1));
    EXPECT_TRUE(LogLines().empty());
    // An index of -1 means no line is selected, the expected state for a list without items.
    EXPECT_EQ(LogList()->GetSelectedIndex(), -1);
}

TEST_F(IOPage, ARunShowsEachResultThroughTheParameterModel)
{
    // The four outcomes differ so that each mapping is seen once: Aborted is shown as failed,
    // while Inconclusive has a word of its own.
    AddTest("TID_IO_ETHERNET", {"link up", "1000 Mbit/s"}, LThreadedTest::Succeeded);
    AddTest("TID_IO_BLUETOOTH", {"no adapter"}, LThreadedTest::Failed);
    AddTest("TID_IO_USBB", {}, LThreadedTest::Aborted);
    AddTest("TID_IO_WIFI", {"weak signal"}, LThreadedTest::Inconclusive);
    Build();
    ASSERT_TRUE(page);

    Click(StartButton());
    EXPECT_FALSE(StartButton()->IsVisible(false)) << "hidden while the run goes on";
    // Nothing has been drained since the click, so the module status and the four test statuses
    // still hold their old values even if test threads have already begun.
    for (int32_t offset = 0; offset <= 4; ++offset)
        EXPECT_EQ(Param(offset), R::Untested);
    // The first step's three tests run together; Wi-Fi waits for them.
    ASSERT_TRUE(DrainUntil([&] { return Looks() == std::vector<int>{3, 3, 3, 0}; }));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Status: testing", "Status: testing", "Status: testing",
                                                 "Status: untested"}));
    EXPECT_EQ(Param(3), R::Testing) << "Ethernet's status parameter";

    // The selected (first) test's log is shown as it grows.
    const std::vector<std::string> ethernetSoFar = {"Started TID_IO_ETHERNET", "link up", "1000 Mbit/s"};
    // The comparison can be exact because Ethernet's gate is closed: no completion line can slip
    // in. The Started line is not among the lines given to the test; it is added around them.
    ASSERT_TRUE(DrainUntil([&] { return LogLines() == ethernetSoFar; }));
    EXPECT_EQ(LogList()->GetSelectedIndex(), 2) << "the newest line";

    // Wi-Fi's gate stays closed. Its test starts once these three have ended and then holds at
    // testing, which makes the mixed state below a stable one to wait for.
    gates[0]->Signal();
    gates[1]->Signal();
    gates[2]->Signal();
    ASSERT_TRUE(DrainUntil([&] { return Looks() == std::vector<int>{2, 1, 1, 3}; }));
    EXPECT_EQ(Label(3)->GetLabel(), String("Status: testing"));
    // One failed test already decides the module status, although Wi-Fi is still running.
    EXPECT_EQ(Param(0), R::Failed) << "the module status combines its tests";
    // The completion line is waited for separately, since a label may change before the log does.
    // It is the fourth line, so the selection moves from index 2 to 3.
    ASSERT_TRUE(DrainUntil([&] { return LogLines().size() == 4; }));
    EXPECT_EQ(LogLines().back(), "Completed TID_IO_ETHERNET: succeeded");
    EXPECT_EQ(LogList()->GetSelectedIndex(), 3);
    EXPECT_FALSE(StartButton()->IsVisible(false));

    gates[3]->Signal();
    // The executer may stop before the page has handled the notification that brings the button
    // back, so both are awaited together.
    ASSERT_TRUE(
        DrainUntil([&] { return !page->GetExecuter()->IsRunning() && StartButton()->IsVisible(false); }));
    // Waits on the text, because look 3 was already showing while the test ran and would prove
    // nothing.
    ASSERT_TRUE(DrainUntil([&] { return Label(3)->GetLabel() == String("Status: inconclusive"); }));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Status: passed", "Status: failed", "Status: failed",
                                                 "Status: inconclusive"}));
    EXPECT_EQ(Looks(), (std::vector<int>{2, 1, 1, 3}));
    // Failed outweighs Inconclusive and Succeeded in the combined status, in the parameter and in
    // the page's own result alike.
    EXPECT_EQ(Param(0), R::Failed);
    EXPECT_EQ(page->GetTestResult(), R::Failed);

    // A click on another label shows that test's log with its last line selected.
    Click(Label(3));
    EXPECT_EQ(page->GetSelectedLabel(), Label(3));
    // Wi-Fi's log was gathered while another label was selected, so this shows that logs are kept
    // per test and not only when displayed.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Started TID_IO_WIFI", "weak signal",
                                                    "Completed TID_IO_WIFI: inconclusive"}));
    EXPECT_EQ(LogList()->GetSelectedIndex(), 2);
    Click(Label(0));
    EXPECT_EQ(LogLines().front(), "Started TID_IO_ETHERNET");
    EXPECT_EQ(LogLines().size(), 4u);
}

TEST_F(IOPage, BadNotificationsAndValuesNeverBreakThePage)
{
    for (const char* id : {"TID_IO_ETHERNET", "TID_IO_BLUETOOTH", "TID_IO_USBB", "TID_IO_WIFI"})
        AddTest(id, {}, 0);
    Build();
    ASSERT_TRUE(page);
    const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter();
    // Wraps an engine name in a started payload and returns it as the base class, the type the
    // centre's Post is given here.
    auto started = [](const char* name) {
        RCPtr<LTestStartedPayload> p(new LTestStartedPayload);
        p->mEngineName = String(name);
        return RCPtr<LRefCountedObject>(p.Get());
    };
    {
        qm25ta::AssertionRecorder assertions;
        // Three posts carry a payload that does not fit the name: the completed type for started,
        // the started type for completed, and none at all. The fourth is well formed but names a
        // test this page lacks.
        centre->Post(kNID_TEST_STARTED, RCPtr<LRefCountedObject>(new LTestCompletedPayload));
        centre->Post(kNID_TEST_COMPLETED, started("TID_IO_ETHERNET"));
        centre->Post(kNID_TEST_LOG_CHANGED, nullptr);
        centre->Post(kNID_TEST_STARTED, started("TID_NOT_ON_THIS_PAGE"));
        Drain();
        // The recorder matches the unit name and number reported with an assertion. These numbers
        // are part of the expectation, so they have to move along when the view's reported
        // positions change.
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestSequenceView", 337));
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestSequenceView", 355));
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestSequenceView", 373));
        EXPECT_EQ(Looks(), std::vector<int>(4, 0)) << "nothing changed";
        // Offsets 0 to 8 take in the statuses and the logs, so a notification that landed on the
        // wrong parameter would show up here.
        for (int32_t offset = 0; offset <= 8; ++offset)
            EXPECT_NE(Param(offset), R::Testing);
    }

    // Values as the parameter tree hands them to the page.
    auto give = [&](int32_t offset, const Variant& value) {
        // Calls the page directly, without the engine in between, so the page's own handling of
        // odd values is what gets tested.
        page->SetValue(ParamDescriptor(page->GetFirstParamID() + offset, Variant()), value, true);
    };
    {
        qm25ta::AssertionRecorder assertions;
        Variant outside;
        // 9 is not one of the status values. The label still fills its format, giving Status:
        // INVALID STATUS, and falls back to look 0.
        outside.SetInt8(9);
        give(3, outside);
        EXPECT_EQ(Label(0)->GetLabel(), String("Status: INVALID STATUS"));
        EXPECT_EQ(Label(0)->GetActiveLookIndex(), 0);
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestStatusMultiLookLabelTraits", 46));
    }
    Variant text;
    // A log that is not a list counts as an empty one, so the list box is cleared instead of
    // showing the text.
    text.SetString("not a list");
    give(7, text); // Ethernet's log, and Ethernet is selected
    EXPECT_TRUE(LogLines().empty());
    Variant lines[3];
    lines[0].SetString("first");
    lines[1].SetInt32(5);
    // The number in the middle becomes an empty line and is not skipped. The list keeps its three
    // entries, and the last one has index 2.
    lines[2].SetString("third");
    Variant mixed;
    mixed.SetList(lines, 3);
    give(7, mixed);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"first", "", "third"}));
    EXPECT_EQ(LogList()->GetSelectedIndex(), 2);
    give(6, mixed); // Wi-Fi's log: not selected, the list stays
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"first", "", "third"}));
}

TEST_F(IOPage, AFormatWithTooManyConversionsShowsTheWordAlone)
{
    for (const char* id : {"TID_IO_ETHERNET", "TID_IO_BLUETOOTH", "TID_IO_USBB", "TID_IO_WIFI"})
        AddTest(id, {}, 0);
    // Created before Build, because the labels fill their format while the page is being built and
    // the assertion is raised at that point.
    qm25ta::AssertionRecorder assertions;
    // Three conversions meet a single value. Such a format is not used at all, which matters for
    // %n in particular, as printf would write through a pointer for it.
    Build("", "%s and %s %n");
    ASSERT_TRUE(page);
    EXPECT_EQ(Texts(), std::vector<std::string>(4, "untested"));
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestSequenceView", 446));
}

// Each case leaves out one thing the page needs and compares the complete message, including the
// place it was raised.
TEST_F(IOPage, SetUpFailuresNameWhatIsMissing)
{
    struct Case
    {
        std::string omit;
        // False leaves both factories empty while all children are present, which leads to the
        // failed result code and not to a null pointer message.
        bool registerTests;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"wifiTestStatusLabel", true,
         "Runtime Error : Null Pointer : Failed to find test status label :  : "
         "UI/TestAppCommon/TestSequenceView : "
         "Line 118"},
        {"logListBox", true,
         "Runtime Error : Null Pointer : Failed to find logListBox :  : UI/TestAppCommon/TestSequenceView : "
         "Line 154"},
        {"startTestButton", true,
         "Runtime Error : Null Pointer : Failed to find startTestButton :  : "
         "UI/TestAppCommon/TestSequenceView : "
         "Line 150"},
        {"", false, "Failed Result : QFRESULT = 80000008 :  : UI/TestAppCommon/TestSequenceView : Line 103"},
    };
    for (const Case& c : cases) {
        // Fresh factories per case, since ids registered by an earlier case would let the last one
        // find its tests.
        engines = LTestEngineFactory::Create();
        tests = LTestFactory::Create();
        if (c.registerTests)
            for (const char* id : {"TID_IO_ETHERNET", "TID_IO_BLUETOOTH", "TID_IO_USBB", "TID_IO_WIFI"})
                AddTest(id, {}, 0);
        qm25ta::AssertionRecorder assertions;
        // Stays empty when Build does not throw, so a setup that wrongly succeeds fails the
        // comparison too.
        std::string thrown;
        try {
            Build(c.omit);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.text) << "without " << c.omit;
        // Leaves nothing of this case attached before the next Build puts a new window in place.
        page = nullptr;
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
    }
}

TEST_F(IOPage, TheMemoryPageShowsEachMemorysSizeBeforeItsStatus)
{
    AddTest("TID_RAM", {}, 0);
    AddTest("TID_MEDIA_EMMC", {}, 0);
    SetMemorySizeSource([](int32_t kind, uint64_t& bytes) {
        // Kind 0 answers with a size and every other kind fails, so one page shows both outcomes
        // side by side.
        if (kind != 0)
            return false; // the flash size cannot be read
        // 3900 MiB is 3900 / 1024, about 3.81 GB. The label shows 4 GB because the size is rounded
        // up to whole gigabytes.
        bytes = 3900ull * 1024 * 1024;
        return true;
    });
    auto mainDescriptor = LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
    auto pageDescriptor =
        LControlDescriptor::Create(String("TestApp.System.MemoryTest"), String("memoryPage"), mainDescriptor);
    for (const char* name : {"ramMultiTestLabel", "eMMCMultiTestLabel"}) {
        qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, pageDescriptor);
        // The format takes two values here: the size fills the first %s and the status word the
        // second.
        LControlFactory::Get().RegisterStringTable(
            String((std::string("TestApp.System.MemoryTest|") + name).c_str()), LabelStrings("%s : %s"));
    }
    qm25ta::LooksDescriptor("Framework.Button", "startTestButton", {}, 1, {}, pageDescriptor);
    qm25ta::LooksDescriptor("Framework.ListBox", "logListBox", {0, 0, true, 0, 0, 200, 400}, 1, {},
                            pageDescriptor);
    qm25ta::AssertionRecorder assertions;
    window = LRootWindow::Create();
    main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
    window->SetRootControl(main);
    // The sizes were read while the page was created, so the replacement can go at once; the
    // labels keep their text.
    SetMemorySizeSource(nullptr);
    RCPtr<LControl> memoryPage = main->FindChildByName(String("memoryPage"));
    ASSERT_TRUE(memoryPage);
    EXPECT_EQ(memoryPage->FindChildByName(String("ramMultiTestLabel"))->GetLabel(),
              String("4 GB : untested"));
    EXPECT_EQ(memoryPage->FindChildByName(String("eMMCMultiTestLabel"))->GetLabel(),
              String("UNKNOWN : untested"));
    // The failed flash reading is reported once as an assertion and once as UNKNOWN on the label,
    // while the page itself is still built.
    EXPECT_TRUE(assertions.Has("UI/KB90Common/MemoryTestView", 41));
    EXPECT_FALSE(assertions.Has("UI/KB90Common/MemoryTestView", 31)) << "the RAM size was read";
    window->SetRootControl(nullptr);
}

// The fixture skin installed beside this binary, as the program finds its own.
TEST_F(IOPage, PagesFromTheInstalledSkinRunTheirTestsAndShowResults)
{
    AddTest("TID_IO_ETHERNET", {"link up"}, LThreadedTest::Succeeded);
    AddTest("TID_IO_BLUETOOTH", {}, LThreadedTest::Succeeded);
    AddTest("TID_IO_USBB", {}, LThreadedTest::Failed);
    AddTest("TID_IO_WIFI", {}, LThreadedTest::Succeeded);
    // The skin contains more pages than the one under test. Their tests are registered although
    // none is started, because a page that cannot find its tests throws during setup, as the I/O
    // page does.
    for (const char* id : {"TID_MEDIA_USB_FRONT_1", "TID_MEDIA_USB_BACK_2", "TID_MEDIA_USB_BACK_3",
                           "TID_MEDIA_SATA", "TID_MEDIA_EXTERNAL_SD", "TID_RAM", "TID_MEDIA_EMMC"})
        AddTest(id, {}, LThreadedTest::Succeeded);
    SetMemorySizeSource([](int32_t kind, uint64_t& bytes) {
        // 4 << 30 is exactly 4 GB, and 7818182656 bytes are about 7.28 GB, shown as 8 GB.
        bytes = kind == 0 ? 4ull << 30 : 7818182656ull;
        return true;
    });
    // The link leads to the running binary, so the resources are found beside it whatever the
    // working directory is.
    const std::string resources =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Resources").string();
    ASSERT_EQ(LControlFactory::Get().LoadResources(String(resources.c_str()), 9), 0) << resources;
    window = LRootWindow::Create();
    main = LControlFactory::Get().CreateControl(String("mainControl"), window);
    ASSERT_TRUE(main);
    window->SetRootControl(main);
    SetMemorySizeSource(nullptr);
    // The skin calls the page ioTestView where Build uses ioPage. Its labels, button and list
    // still need the names the fixture helpers look up.
    page = RCPtr<IOPageView>(dynamic_cast<IOPageView*>(main->FindChildByName(String("ioTestView")).Get()));
    ASSERT_TRUE(page);
    EXPECT_EQ(Texts(), std::vector<std::string>(4, "Status: untested"));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Tap on test status label to see the test log"});

    RCPtr<LControl> memory = main->FindChildByName(String("memoryTestView"));
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->FindChildByName(String("ramMultiTestLabel"))->GetLabel(), String("4 GB : untested"));
    EXPECT_EQ(memory->FindChildByName(String("eMMCMultiTestLabel"))->GetLabel(), String("8 GB : untested"));
    RCPtr<LControl> media = main->FindChildByName(String("mediaTestView"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->FindChildByName(String("sataTestStatusLabel"))->GetLabel(), String("Status: untested"));

    // A plain pointer is enough: the control tree under main owns the view for the whole test.
    auto* switches =
        dynamic_cast<LMidiTestSequenceViewBase*>(main->FindChildByName(String("switchTestView")).Get());
    ASSERT_TRUE(switches);
    EXPECT_EQ(switches->GetTestLabelCount(), 40);
    EXPECT_TRUE(switches->GetMidiMonitorPanel());

    // The gates open right after the click, so Wi-Fi's is signalled before its test begins. The
    // event has to stay signalled until that test waits on it.
    Click(StartButton());
    for (auto& gate : gates)
        gate->Signal();
    ASSERT_TRUE(DrainUntil([&] {
        return Texts() == std::vector<std::string>{"Status: passed", "Status: passed", "Status: failed",
                                                   "Status: passed"};
    })) << Texts()[0]
        << ", " << Texts()[3];
    EXPECT_EQ(Looks(), (std::vector<int>{2, 2, 1, 2}));
    EXPECT_EQ(Param(0), R::Failed) << "one failed test fails the page";
    // The labels can show their final words before the executer has finished, so the button's
    // return is awaited on its own.
    ASSERT_TRUE(DrainUntil([&] { return StartButton()->IsVisible(false); }));
}

TEST(TestPageText, LabelFormatsAndMemorySizes)
{
    struct Case
    {
        const char* format;
        // Tells whether the string table has a format at all. It decides the outcome, and not the
        // text being empty.
        bool has;
        std::vector<String> values;
        const char* text;
        // True when the format is expected to be rejected with an assertion. The text is then the
        // values joined by spaces, as it is for a missing format, which raises none.
        bool refused;
    };
    // A spare value is dropped without complaint: %s with 4 GB and passed gives 4 GB. Too few
    // values, a conversion other than %s or a lone % at the end rejects the format, while %% is a
    // literal percent sign.
    const std::vector<Case> cases = {
        {"Status: %s", true, {String("passed")}, "Status: passed", false},
        {"%s: %s (100%%)", true, {String("4 GB"), String("passed")}, "4 GB: passed (100%)", false},
        {"%s", true, {String("4 GB"), String("passed")}, "4 GB", false},
        {"%s %s", true, {String("passed")}, "passed", true},
        {"%d %s", true, {String("passed")}, "passed", true},
        {"50%", true, {String("passed")}, "passed", true},
        // The memory rows: the size, a space, the word.
        {"%s %s %s", true, {String("4 GB"), String("passed")}, "4 GB passed", true},
        {"%s: %n", true, {String("UNKNOWN"), String("failed")}, "UNKNOWN failed", true},
        {nullptr, false, {String("passed")}, "passed", false},
    };
    for (const Case& c : cases) {
        // A recorder per case keeps a rejection in one row from counting for the next.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(FillLabelFormat(String(c.format ? c.format : ""), c.has, c.values), String(c.text))
            << c.format;
        EXPECT_EQ(assertions.Has("UI/TestAppCommon/TestSequenceView", 446), c.refused) << c.format;
    }

    qm25ta::AssertionRecorder assertions;
    // Single precision, ties to even: up to 64 bytes above 2^30 is 2^30.
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0 GB"},
        {1073741824ull, "1 GB"},
        {1073741888ull, "1 GB"},
        {1073741889ull, "2 GB"},
        {3900ull * 1024 * 1024, "4 GB"},
        {7818182656ull, "8 GB"},
    };
    // Floats near 2^30 lie 128 bytes apart. 64 bytes above is a tie that falls back to 2^30 and
    // gives 1 GB; 65 bytes above becomes 2^30 + 128, and rounding up gives 2 GB.
    for (const auto& size : sizes)
        EXPECT_EQ(FormatMemorySize(true, size.first), String(size.second)) << size.first;
    // With false for a size that could not be read, the byte count plays no part; 0 with true
    // gives 0 GB instead.
    EXPECT_EQ(FormatMemorySize(false, 0), String("UNKNOWN"));
    EXPECT_EQ(assertions.Count(), 0u) << "the page, not the text, reports a size it cannot read";
}

TEST(TestPageText, MemorySizesComeFromTheBoardUnlessReplaced)
{
    // Answers 5 for every kind, a value that is easily told from a real memory size.
    SetMemorySizeSource([](int32_t, uint64_t& bytes) {
        bytes = 5;
        return true;
    });
    uint64_t replaced = 0;
    ASSERT_TRUE(ReadMemorySize(0, replaced));
    EXPECT_EQ(replaced, 5u);
    SetMemorySizeSource(nullptr);
    uint64_t shown = 0, board = 0;
    // Asks the platform directly for the reference value, then compares it with what
    // ReadMemorySize gives for kind 0. This ties kind 0 to the RAM and shows that null restores
    // the normal source.
    ASSERT_TRUE(QF::KB90::GetMemorySize(QF::KB90::kMemoryRAM, board));
    ASSERT_TRUE(ReadMemorySize(0, shown)) << "without a replacement the page reads the board";
    EXPECT_EQ(shown, board);
}

} // namespace
