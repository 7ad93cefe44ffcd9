// The remote start/stop test as the technician runs it: the start press,
// then the equipment's remote stop and remote start arriving on the
// surface's MIDI port, and the three results in the device's parameters.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/BoardViewHarness.h"
#include "tests/support/TextCount.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "UI/KB90Common/RemotePlayerControlTestView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace QF;
using Bytes = qm25ta::AnsweringMidiDevices::Bytes;

// Note-on messages that differ only in the note number, 32 against 33 hex. All three bytes have to
// match for the page to take one as stop or start.
const Bytes kStop = {0x90, 0x32, 0x7F};
const Bytes kStart = {0x90, 0x33, 0x7F};

// Builds the page directly under the main control and configures it by hand. Start presses the
// button and Send plays the equipment's part; Results and Instruction read what came of it.
class RemotePage : public qm25ta::BoardViewHarness
{
protected:
    // Taking the focus away closes the page's MIDI port, so it comes before the reference is
    // dropped. A test may have released the page itself, hence the check.
    void TearDown() override
    {
        if (view)
            Focus(RCPtr<LControl>(view.Get()), false);
        view = nullptr;
        BoardViewHarness::TearDown();
    }
    // The page's children and texts; its string table is keyed by the class
    // of the control it stands in.
    static void AddPageChildren(const RCPtr<LControlDescriptor>& page, const char* parentClass)
    {
        LControlFactory::Get().RegisterStringTable(
            String((std::string(parentClass) + "|remoteStartTest").c_str()),
            LStringTable::Create({{"TEST_UNTESTED_LABEL", String("untested")},
                                  {"TEST_FAILED_LABEL", String("failed")},
                                  {"TEST_PASSED_LABEL", String("passed")},
                                  {"TEST_TESTING_LABEL", String("testing")}}));
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, page);
        for (const char* name : {"remoteStopTestStatusLabel", "remoteStartTestStatusLabel"}) {
            // The four looks stand for the four result values: 0 untested, 1 failed, 2 passed, 3
            // testing.
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, page);
            // The names have their S at index 6 and first differ in kind at index 9, "p" in
            // remoteStop and "r" in remoteStart, which picks the text.
            LControlFactory::Get().RegisterStringTable(
                String((std::string("TestApp.Device.RemoteStartTestView|") + name).c_str()),
                LStringTable::Create(
                    {{"LABEL", String(name[6] == 'S' && name[9] == 'p' ? "stop: %s" : "start: %s")}}));
        }
        qm25ta::LooksDescriptor("Framework.Button", "startTestButton", {}, 1, {}, page);
        AddVerdictPanel(page); // a sub-module of the page
    }
    void Build()
    {
        AddPageChildren(qm25ta::LooksDescriptor("TestApp.Device.RemoteStartTestView", "remoteStartTest", {},
                                                1, {}, mainDescriptor),
                        "TestApp.MainControl");
        Create();
        view = RCPtr<LRemotePlayerControlTestView>(dynamic_cast<LRemotePlayerControlTestView*>(
            main->FindChildByName(String("remoteStartTest")).Get()));
        ASSERT_TRUE(view);
        // The module's parameters follow one another from this ID: overall result, stop result,
        // start result.
        id = FirstIdOf<LRemoteControlTest>();
        view->Init(nullptr, id, 0);
        Attach();
        RemotePlayerControlTestSettings settings;
        settings.SetDefaults(String("QM21.*Direct hardware device without any conversions"), 6);
        // Here the test supplies the settings itself; in the device view fixture below, attaching
        // does it.
        view->Configure(settings);
        // The page listens only while it has the focus, so without this step no injected message
        // would reach it.
        Focus(RCPtr<LControl>(view.Get()), true);
        Drain();
    }
    // Messages arrive asynchronously, so a second message on the Fence port marks the end. Once
    // its counter has moved past the value taken beforehand, the surface's message has been
    // delivered too, and Drain then runs the work it left behind. Reading results without the wait
    // could see the state before the message.
    void Send(const Bytes& bytes)
    {
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Surface", bytes));
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(qm25ta::WaitFor([&] { return fence->seen > before; }));
        Drain();
    }
    void Start()
    {
        Click(view->FindChildByName(String("startTestButton")));
        Drain();
    }
    // Overall, stop, start.
    std::vector<int> Results() { return {EngineValue(id), EngineValue(id + 1), EngineValue(id + 2)}; }
    // No string table is registered for this label, so its text is the bare key and the tests
    // compare keys.
    std::string Instruction()
    {
        return view->FindChildByName(String("instructionsLabel"))->GetLabel().GetCString();
    }

    RCPtr<LRemotePlayerControlTestView> view;
    int32_t id = 0;
};

TEST_F(RemotePage, TheStepMachineTakesStopThenStartAndFailsEveryOtherOrder)
{
    Build();
    EXPECT_EQ(Instruction(), "LABEL_TEST_SETUP");
    EXPECT_TRUE(view->GetMidiClient()->IsOpen()) << "listening while focused";
    EXPECT_FALSE(view->GetAudioClient() && view->GetAudioClient()->GetState() != LAudioDeviceClient::Created)
        << "no board card here: nothing prepared";
    // Steps are 1 waiting for stop, 2 waiting for start and 3 completed. Results use the values of
    // the status looks, so {0, 2, 3} reads as overall open, stop passed, start being tested.
    struct Run
    {
        const char* what;
        bool press;
        std::vector<Bytes> messages;
        std::vector<int> results; // overall, stop, start
        int32_t step;
    };
    // The rows run one after another on the same page, so their order matters. The row without a
    // press relies on the failed run before it, and the row after "stop only" shows that a press
    // abandons a half-finished run. The last row changes one byte at a time, velocity, status and
    // note, and none of the three moves the step or counts as a failure.
    const std::vector<Run> runs = {
        {"stop then start", true, {kStop, kStart}, {2, 2, 2}, 3},
        {"start first", true, {kStart}, {1, 1, 1}, 3},
        {"stop twice", true, {kStop, kStop}, {1, 1, 1}, 3},
        {"completed: more messages change nothing", false, {kStop, kStart}, {1, 1, 1}, 3},
        {"stop only", true, {kStop}, {0, 2, 3}, 2},
        {"pressed, nothing yet", true, {}, {0, 3, 0}, 1},
        {"other traffic", true, {{0x90, 0x32, 0x7E}, {0x80, 0x32, 0x7F}, {0x90, 0x34, 0x7F}}, {0, 3, 0}, 1},
    };
    for (const Run& r : runs) {
        if (r.press)
            Start();
        for (const Bytes& m : r.messages)
            Send(m);
        EXPECT_EQ(Results(), r.results) << r.what;
        EXPECT_EQ(view->GetStep(), r.step) << r.what;
        if (r.step == 3)
            EXPECT_EQ(Instruction(), "LABEL_TEST_COMPLETED") << r.what;
    }
}

TEST_F(RemotePage, AMessageBeforeTheStartPressFailsBothAndThePressBeginsAgain)
{
    Build();
    // The correct stop message, but no run has been started, so it completes the test as failed
    // instead of being ignored.
    Send(kStop);
    EXPECT_EQ(Results(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(view->GetStep(), LRemotePlayerControlTestView::Completed);
    // A press after completion clears the overall and start results and sets stop to testing.
    Start();
    EXPECT_EQ(Results(), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(Instruction(), "LABEL_TEST_REMOTE_STOP");

    // The device's values show on the labels.
    Variant passed;
    // 2 is the passed value. It goes to id + 1, the stop result, and chooses both the text and the
    // look of that label.
    passed.SetInt8(2);
    view->SetValue(ParamDescriptor(id + 1, Variant()), passed, true);
    const RCPtr<LControl> label = view->FindChildByName(String("remoteStopTestStatusLabel"));
    EXPECT_STREQ(label->GetLabel().GetCString(), "stop: passed");
    EXPECT_EQ(label->GetActiveLookIndex(), 2);

    // Without focus the port is let go.
    Focus(RCPtr<LControl>(view.Get()), false);
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());
    // Leaves the page focused, as Build did, so that TearDown has a focus to take away.
    Focus(RCPtr<LControl>(view.Get()), true);
}

TEST_F(RemotePage, TearDownAlsoRunsTheBaseTearDown)
{
    Build();
    ASSERT_EQ(view->GetTestModules().GetCount(), 1) << "the verification panel";
    qm25ta::AssertionRecorder assertions;
    // A raw pointer, because a counted reference held here would itself keep the client alive. It
    // is only compared as an address later and never dereferenced, as the object should be gone by
    // then.
    LMidiClient* client = view->GetMidiClient().Get();
    view->Uninitialize();
    EXPECT_EQ(view->GetTestModules().GetCount(), 0) << "sub-modules let go";
    EXPECT_FALSE(view->GetMidiClient()->IsOpen());
    // Leaving a page that is still held is no fault; the page and its client go with the
    // last references.
    EXPECT_FALSE(assertions.Has("ObjectBase/RefCountedObject.h", 250));
    // The test, the window and the main control's tree each hold the page, directly or through its
    // parent. All three have to let go before the client can be destroyed.
    view = nullptr;
    if (window)
        window->SetRootControl(nullptr);
    main = nullptr;
    // Searches the list of live clients for the old address; a count of 0 means that the page's
    // destruction took the client with it.
    const auto live = LMidiClient::GetLiveClients();
    EXPECT_EQ(std::count(live.begin(), live.end(), client), 0) << "the page's client leaked";
}

// The page as the player's skin holds it: in the device test group of the
// device view, which teaches it the board's messages when it is attached.
class RemotePageInDeviceView : public RemotePage
{
protected:
    // Board has the device group with the page in it, WithoutPage has the group but leaves it
    // empty, and WithoutGroup has only the diagnostic group.
    enum class Skin
    {
        Board,
        WithoutPage,
        WithoutGroup
    };
    // Builds and attaches the main control with its device view; the
    // attachment's trace.
    std::string AttachDeviceView(Skin skin)
    {
        // A test may call this several times, so the previous tree is detached and released first.
        // The new main descriptor keeps the groups of the previous skin from piling up.
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        mainDescriptor = LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        std::vector<std::pair<const char*, const char*>> groups = {
            {"TestApp.HardwareControl.ButtonGroup", "diagnostic"}};
        // The device group has to be the last one, since made.back() below is taken as the parent
        // of the test pages.
        if (skin != Skin::WithoutGroup)
            groups.push_back({"TestApp.DeviceTestPage", "device"});
        const auto made = qm25ta::DeviceViewDescriptor(mainDescriptor, groups);
        if (skin != Skin::WithoutGroup) {
            std::vector<std::pair<const char*, const char*>> pages;
            if (skin == Skin::Board)
                pages.push_back({"TestApp.Device.RemoteStartTestView", "remoteStartTest"});
            const auto tests = qm25ta::TabsDescriptor(made.back(), pages);
            // Only one page was listed, so front() is the remote page. Its parent here is the tab
            // control's page holder, which changes the key of its string table.
            if (skin == Skin::Board)
                AddPageChildren(tests.front(), "TestApp.DiagnosticPage.TabControl.PageHolder");
        }
        Create();
        deviceView = dynamic_cast<LMainControl*>(main.Get())->GetDeviceView();
        EXPECT_TRUE(deviceView);
        // The capture covers the attachment alone, so messages from creating the controls do not
        // enter the trace.
        testing::internal::CaptureStderr();
        Attach();
        return testing::internal::GetCapturedStderr();
    }
    RCPtr<LDeviceView> deviceView;
};

// The device name pattern is the same as in RemotePage::Build, but here it has to come from the
// device view. It is searched for as literal text in the trace.
const char* const kLookingForTheBoardsCard =
    "Looking for audio device name matching \"QM21.*Direct hardware device without any conversions\"";

TEST_F(RemotePageInDeviceView, AttachingTheDeviceViewTeachesThePageTheBoardsStopAndStart)
{
    // Exactly one match: the page is given its settings once, not again by a later step of the
    // attachment.
    EXPECT_EQ(qm25ta::CountOf(AttachDeviceView(Skin::Board), kLookingForTheBoardsCard), 1u);
    ASSERT_TRUE(deviceView->GetDeviceTests());
    view = RCPtr<LRemotePlayerControlTestView>(dynamic_cast<LRemotePlayerControlTestView*>(
        deviceView->GetDeviceTests()->GetRemoteControlTest().Get()));
    ASSERT_TRUE(view);
    // The test never calls Init here, so a correct first ID shows that attaching the device view
    // has bound the page to its module.
    id = view->GetFirstParamID();
    EXPECT_EQ(id, FirstIdOf<LRemoteControlTest>());
    // As in the directly built page, the port opens with the focus, so this has to come before any
    // message is sent.
    Focus(RCPtr<LControl>(view.Get()), true);
    Drain();

    Start();
    Send(kStop);
    EXPECT_EQ(view->GetStep(), LRemotePlayerControlTestView::WaitingForStart) << "90 32 7F is the stop";
    Send(kStart);
    EXPECT_EQ(Results(), (std::vector<int>{2, 2, 2})) << "then 90 33 7F the start";
    EXPECT_EQ(view->GetStep(), LRemotePlayerControlTestView::Completed);
}

TEST_F(RemotePageInDeviceView, ASkinWithoutThePageOrItsGroupStillAttaches)
{
    AttachDeviceView(Skin::Board);
    // The full skin sets the reference count. A skin that lacks the page has to reach the same
    // number, which it would not if attaching stopped at the absent page or group.
    const int32_t boardIdleRequests = deviceView->GetIdleRequestCount();
    for (Skin skin : {Skin::WithoutPage, Skin::WithoutGroup}) {
        const std::string trace = AttachDeviceView(skin);
        // Shorter than the constant above, so a search for an audio device under any name pattern
        // would count.
        EXPECT_EQ(qm25ta::CountOf(trace, "Looking for audio device name"), 0u);
        EXPECT_EQ(deviceView->GetIdleRequestCount(), boardIdleRequests) << "the later steps still run";
    }
}

} // namespace
