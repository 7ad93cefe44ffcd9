// The control-surface test labels as a technician drives them: controls
// moved on the virtual MIDI peer's surface port, each state written through
// the main control and the root module engine, shown by the label once the
// parameter change comes back, and results climbing into the test views.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/VirtualMidiPorts.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "tests/support/FakeBoard.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "UI/TestAppCommon/SerialTestView.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "Engine/TestAppCommon/VersionInfoBinding.h"
#include "UI/TestAppCommon/VersionInfoPanel.h"
#include "UI/TestAppCommon/VersionsTestView.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using qm25ta::WaitFor;
using Bytes = AnsweringMidiDevices::Bytes;
using R = ITestModule::TestResult;
using Label = LMidiCommunicatingTestModuleMultiLookLabel;

// Class keys that the descriptors below hand to the control factory. kView is registered by SetUp
// itself and is also the first half of each string table key made in Build, so registration,
// descriptors and tables must all use the same text.
constexpr const char* kButton = "TestApp.HardwareControl.Button.Button";
constexpr const char* kSlider = "TestApp.HardwareControl.Slider";
constexpr const char* kPlatter = "TestApp.HardwareControl.Platter";
constexpr const char* kEncoder = "TestApp.HardwareControl.Encoder";
constexpr const char* kView = "Test.ModuleView";

// Keeps the results a view announces, in order of arrival and as plain integers, so a test can
// check both that something was announced and what came last. The mutex lets a notification arrive
// on one thread while the test reads on another.
class ResultListener : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        // A payload of another type makes the cast null and is stored as -1, so an unexpected
        // notification shows up as a wrong value instead of vanishing.
        auto* data = dynamic_cast<const LTestResultNotificationData*>(n->GetPayload().Get());
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(data ? static_cast<int>(data->mResult) : -1);
    }
    // Hands out a copy made under the lock, so the caller can look through it while more results
    // arrive. Calling back() on the copy needs at least one entry.
    std::vector<int> Received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    std::mutex mutex;
    std::vector<int> received;
};

// Counts what reaches the fence port, which shares the delivery thread with
// the surface port: a fence seen means every earlier surface message has
// been handled by every label.
// While the GUI thread hands it its testing state, the control it tests
// fails on the MIDI delivery thread: that write is no echo of the one being
// applied and must reach the engine.
class RacingLabel : public Label
{
public:
    using Label::Label;
    void OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value) override
    {
        // The exchange lets the race run once. Without it, a second Testing value would start
        // another thread and write Failed again.
        if (value.ToInt8() == R::Testing && !raced.exchange(true)) {
            std::thread delivery([this] { SetTestState(R::Failed); });
            // Joining here fixes the interleaving: Failed has been written in full before the base
            // class below applies the older Testing value. Without the join the outcome would
            // depend on thread timing.
            delivery.join();
        }
        Label::OnParamValueChanged(descriptor, value);
    }
    // Atomic because the callback sets it while the test polls it to learn that the race has taken
    // place.
    std::atomic<bool> raced{false};
};

// One label of a test page, as a skin would describe it. It is an aggregate with defaults, so a
// test spells out the leading fields and leaves the rest, which makes the order of the fields part
// of every brace list below.
struct LabelDef
{
    const char* classKey;
    const char* name;
    // The label's MIDI steps and ignore rules, by key. When this is empty Build registers no table
    // and the label has no steps.
    LStringTable::Map strings;
    LStringTable::Map params = {};
    // Look indexes 0 to 5: room for the state looks that ExpectState compares and for looks 4 and
    // 5, the LED defaults that the LED test expects.
    int looks = 6;
    bool arrow = false;
    const char* parent = nullptr; // a nested view of that name
};

// Fixture for a page of labels on a live engine and virtual ports. SetUp opens both and collects
// parameter ids, Build creates the controls and binds them to those ids, and a test then
// alternates Move, which feeds MIDI in, with ExpectState, which checks the engine and the shown
// look.
class SurfacePage : public testing::Test, public qm25ta::VirtualMidiPorts, public qm25ta::StandInEngine
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone. The wrapper makes
        // SetUp stop too, so the steps below do not run on an engine or port that failed to open.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());

        ASSERT_NO_FATAL_FAILURE(OpenMidi(pairs));
        // Checks that the pair listed first in pairs is also enumerated first, which the rest of
        // the page relies on.
        ASSERT_STREQ(GetMidiInputPortName(0, 0).GetCString(), "Surface");

        // Classes must be registered before Build, since controls are created from their class
        // keys. TearDown clears the factory, so each test registers them again.
        qm25ta::RegisterProgramControls();
        qm25ta::RegisterControlClass(String(kView), &LControl::CreateInstance<LTestModuleView>);
        qm25ta::RegisterControlClass(String("Test.RacingLabel"), &LControl::CreateInstance<RacingLabel>);

        // The engine's label parameters, one per label.
        const RCPtr<LRootModule> root = engine->GetRootModule();
        ASSERT_TRUE(root);
        // Every parameter id is looked up, so a module that owns several parameters is found
        // several times. Storing its first id in a set keeps it once: a module with three
        // parameters is inserted three times and counted as one. The set also sorts the ids.
        std::set<int32_t> ids, verifications;
        for (int32_t i = 0; i < LRootModuleEngine::kParamCount; ++i) {
            const RCPtr<LParameterizedModule> owner = root->FindModule(engine->GetFirstParamId() + i);
            if (owner && dynamic_cast<LMidiCommunicatingTestModule*>(owner.Get()))
                ids.insert(owner->GetFirstParamID());
            if (owner && dynamic_cast<LManualVerificationTest*>(owner.Get()))
                verifications.insert(owner->GetFirstParamID());
        }
        verificationIds.assign(verifications.begin(), verifications.end());
        // The operator verdict test binds two panels, each to a module of its own.
        ASSERT_GE(verificationIds.size(), 2u);
        labelIds.assign(ids.begin(), ids.end());
        // A lower bound for the smaller pages. The LED test builds seven labels, and the at() in
        // Build throws if the engine offers fewer ids than a page has labels.
        ASSERT_GE(labelIds.size(), 4u);
    }
    void TearDown() override
    {
        // Controls go before what they use: references to labels, panels and view first, then the
        // window's root, the main control and the window, and after that the MIDI ports and the
        // engine. Closing those earlier would leave live controls attached to them.
        labels.clear();
        panels.clear();
        view = nullptr;
        // The window is null when SetUp or the test stopped before a page was built, and TearDown
        // runs in that case too.
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        CloseMidi();
        CloseEngine();
        // The notification centre is shared by all tests in the process, so what is still queued
        // is delivered now and not in the middle of the next test.
        Drain();
        LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }

    // Runs the queued notifications on the calling thread. Posted clicks and returning parameter
    // changes take effect here, so a test has to drain before it looks at their outcome.
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    // Drains before each check of the condition, so a change that another thread queues during the
    // wait is delivered as well. One drain up front would miss it.
    static bool DrainUntil(const std::function<bool()>& done)
    {
        return WaitFor([&] {
            Drain();
            return done();
        });
    }

    // A test view under the main control holding the labels; nested views
    // named by a label's parent go inside it.
    void Build(const std::vector<LabelDef>& specs, std::vector<std::string> nested = {},
               std::vector<std::string> verifications = {})
    {
        // The whole descriptor tree and the string tables are made before any control, because
        // creating the main control builds its children from them. The last argument of each
        // descriptor call is the parent it hangs under.
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto viewDescriptor = qm25ta::LooksDescriptor(kView, "surfaceView", {}, 1, {}, mainDescriptor);
        std::map<std::string, RCPtr<LControlDescriptor>> parents;
        for (const std::string& name : nested)
            parents[name] = qm25ta::LooksDescriptor(kView, name.c_str(), {}, 1, {}, viewDescriptor);
        for (const LabelDef& spec : specs) {
            // The at() throws when a label names a parent that is missing from nested, so a typing
            // error in a test does not quietly move the label to the outer view.
            auto d = qm25ta::LooksDescriptor(spec.classKey, spec.name, {}, spec.looks, spec.params,
                                             spec.parent ? parents.at(spec.parent) : viewDescriptor);
            if (spec.arrow)
                qm25ta::LooksDescriptor("TestApp.MultiLookLabel.Arrow", "directionArrowMultiLookLabel", {}, 2,
                                        {}, d);
            // A label called playButton gets the key "Test.ModuleView|playButton". Labels in a
            // nested view use the same first half, since nested views have the same class.
            if (!spec.strings.empty())
                LControlFactory::Get().RegisterStringTable(
                    // Tables are found by the parent's class and the name.
                    String((std::string(kView) + "|" + spec.name).c_str()),
                    LStringTable::Create(spec.strings));
        }
        // Each panel gets both buttons, because its construction throws when either is missing, as
        // AVerificationPanelNeedsItsTwoButtons shows.
        for (const std::string& name : verifications) {
            auto d = qm25ta::LooksDescriptor("TestApp.ManualVerificationTest", name.c_str(), {}, 1, {},
                                             viewDescriptor);
            qm25ta::LooksDescriptor("Framework.Button", "passButton", {}, 1, {}, d);
            qm25ta::LooksDescriptor("Framework.Button", "failButton", {}, 1, {}, d);
        }
        window = LRootWindow::Create();
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
        // The cast gives null both when no child has the name and when the child is of another
        // class, so the assertion below covers the two cases.
        view = RCPtr<LTestModuleView>(
            dynamic_cast<LTestModuleView*>(main->FindChildByName(String("surfaceView")).Get()));
        ASSERT_TRUE(view);
        size_t next = 0;
        for (const LabelDef& spec : specs) {
            RCPtr<LControl> parent =
                spec.parent ? view->FindChildByName(String(spec.parent)) : RCPtr<LControl>(view);
            RCPtr<Label> label(dynamic_cast<Label*>(parent->FindChildByName(String(spec.name)).Get()));
            ASSERT_TRUE(label) << spec.name;
            // Ids are dealt out in the order of specs, so labels[i] belongs to specs[i] and each
            // label writes to an engine module of its own. Two labels on one id would share a
            // state.
            label->Init(nullptr, labelIds.at(next++), 0);
            labels.push_back(label);
        }
        for (size_t i = 0; i < verifications.size(); ++i) {
            RCPtr<LManualVerificationTestPanel> panel =
                FindManualVerificationTestPanel(RCPtr<LControl>(view), String(verifications[i].c_str()));
            ASSERT_TRUE(panel);
            // Panels take the verification ids in the same way, one module each, so a click on one
            // leaves the verdict of the other alone.
            panel->Init(nullptr, verificationIds.at(i), 0);
            panels.push_back(panel);
        }
        // Subscribed before the page is attached, so results announced during attaching are
        // recorded too.
        listener = RCPtr<ResultListener>(new ResultListener);
        listener->Subscribe(RCPtr<LNotificationDistributor>(view.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT);
        // Attached after the labels have their parameters. Attaching also sends the AUTO_MIDIOUT
        // messages, which the LED test looks for.
        window->SetRootControl(main);
        // Input is switched on last, when every label is bound and in the window. A test that
        // wants a deaf label switches it off again afterwards.
        for (const RCPtr<Label>& label : labels)
            label->SetEnableMidiInput(true);
    }

    // Moves a control: the bytes arrive on the surface port and every label
    // has handled them before this returns.
    void Move(const Bytes& bytes)
    {
        // The count is read before anything is injected. Read later, it could already include this
        // fence message, and the wait below would look for one that never comes.
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Surface", bytes));
        // 0xF8 is the one-byte MIDI timing clock. It goes in after the surface bytes and is used
        // here purely as a marker.
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(WaitFor([&] { return fence->seen > before; }));
    }
    // The state the engine holds, and the look once its change came back.
    void ExpectState(const RCPtr<Label>& label, R state)
    {
        // The engine's state is compared at once, while the look is waited for, because the look
        // follows when the parameter change has been drained. Both are non-fatal, so one failure
        // shows the two values together.
        EXPECT_EQ(label->GetTestState(), state) << label->GetName().GetCString();
        // A look has the number of its state, so Failed is look 1 and Passed look 2. Inconclusive
        // is the exception and is mapped to look 3.
        const int look = state == R::Inconclusive ? 3 : static_cast<int>(state);
        EXPECT_TRUE(DrainUntil([&] { return label->GetActiveLookIndex() == look; }))
            << label->GetName().GetCString() << " shows look " << label->GetActiveLookIndex();
    }

    // A member and not a constant, so a derived fixture can change a port in its constructor,
    // before SetUp opens the ports. Surface has to stay first.
    std::vector<AnsweringMidiDevices::Pair> pairs = {{"Surface", 0}, {"Fence", -1}};
    // First parameter ids of the label modules, ascending and without duplicates. Build uses them
    // from the front.
    std::vector<int32_t> labelIds;
    std::vector<int32_t> verificationIds;
    std::vector<RCPtr<LManualVerificationTestPanel>> panels;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> main;
    RCPtr<LTestModuleView> view;
    std::vector<RCPtr<Label>> labels;
    RCPtr<ResultListener> listener;
};

TEST_F(SurfacePage, AButtonPassesItsTwoStepsInOrderAndTheViewReportsIt)
{
    // Keys out of order in the skin: the table's order makes the steps.
    Build({{kButton, "playButton", {{"MIDIIN_1", String("803C00")}, {"MIDIIN_0", String("903C7F")}}}});
    const RCPtr<Label> play = labels[0];
    Array<MidiMessage> step;
    // Zero is success. Step 0 is the message of MIDIIN_0, although the map above lists MIDIIN_1
    // first.
    ASSERT_EQ(play->GetMidiInMessages(0, step), 0);
    EXPECT_STREQ(MidiBytesToHex(step[0]).GetCString(), "903C7F");
    ExpectState(play, R::Untested);

    Move({0x90, 0x3D, 0x7F}); // another control while untested: nothing
    ExpectState(play, R::Untested);
    // The message of step 0 starts the test and moves on to step 1, and the message of step 1
    // completes it. With two steps the label is Testing in between.
    Move({0x90, 0x3C, 0x7F});
    ExpectState(play, R::Testing);
    EXPECT_EQ(play->GetCurrentStep(), 1);
    Move({0x90, 0x3C, 0x00}); // a Note On with velocity 0 is the Note Off
    ExpectState(play, R::Passed);
    EXPECT_EQ(view->GetTestResult(), R::Passed);
    // The listener stores integers: 2 is Passed, and 1 below is Failed.
    EXPECT_EQ(listener->Received().back(), 2);
    // A foreign note after the pass changes nothing. The same note further down, sent while the
    // label is testing, fails it, so the state decides what a foreign message means.
    Move({0x90, 0x3D, 0x7F});
    ExpectState(play, R::Passed);

    // Reset: untested, and a new sequence from step 0; a foreign message
    // while testing fails it.
    play->ResetTestResults();
    ExpectState(play, R::Untested);
    EXPECT_EQ(play->GetCurrentStep(), 0);
    Move({0x90, 0x3C, 0x7F});
    ExpectState(play, R::Testing);
    Move({0x90, 0x3D, 0x7F});
    ExpectState(play, R::Failed);
    EXPECT_EQ(view->GetTestResult(), R::Failed);
    EXPECT_EQ(listener->Received().back(), 1);
}

TEST_F(SurfacePage, IgnoredMessagesAndAnInputSwitchedOffChangeNothing)
{
    // Three labels hear the same surface: cueButton ignores one exact message and every message
    // beginning with F0, syncButton has a single step, and deafButton shares its step with
    // cueButton but has an empty ignore prefix.
    Build({{kButton,
            "cueButton",
            {{"MIDIIN_0", String("903C7F")},
             {"MIDIIN_1", String("803C00")},
             {"MIDI_TEST_MESSAGE_IGNORE_SPECIFIC", String("B00100")},
             {"MIDI_TEST_MESSAGE_IGNORE_PREFIX", String("F0")}}},
           {kButton, "syncButton", {{"MIDIIN_0", String("903E7F")}}},
           {kButton,
            "deafButton",
            {{"MIDIIN_0", String("903C7F")}, {"MIDI_TEST_MESSAGE_IGNORE_PREFIX", String("")}}}});
    const RCPtr<Label> cue = labels[0], sync = labels[1], deaf = labels[2];
    // Build has just switched it on, so this has to come after Build.
    sync->SetEnableMidiInput(false);
    Move({0x90, 0x3C, 0x7F});
    ExpectState(cue, R::Testing);
    {
        SCOPED_TRACE("an empty prefix ignores everything");
        ExpectState(deaf, R::Untested);
    }
    // Both messages are foreign to cueButton, which is testing and would fail on them. The first
    // matches the specific entry B00100 byte for byte, the second begins with the prefix F0.
    Move({0xB0, 0x01, 0x00});
    Move({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7});
    ExpectState(cue, R::Testing);
    // One message serves two checks: it is the very step syncButton waits for, with its input off,
    // and a foreign message for cueButton.
    Move({0x90, 0x3E, 0x7F});
    {
        SCOPED_TRACE("input off");
        ExpectState(sync, R::Untested);
    }
    {
        SCOPED_TRACE("another control while testing");
        ExpectState(cue, R::Failed);
    }
    // What arrived while input was off is not made up for. The message has to be sent again before
    // the label passes.
    sync->SetEnableMidiInput(true);
    Move({0x90, 0x3E, 0x7F});
    {
        SCOPED_TRACE("one step passes at once");
        ExpectState(sync, R::Passed);
    }
    // One label failed, one passed and one is untested. The failure outweighs the other two in the
    // view's result.
    EXPECT_EQ(view->GetTestResult(), R::Failed);
}

TEST_F(SurfacePage, LedLooksAndMidiOutStepsComeFromTheSkin)
{
    // Each label varies one part of the skin, and its expected values are in the row of the same
    // index in rows. Labels with empty strings have no MIDI steps.
    Build({{kButton,
            "plain",
            {{"MIDIOUT_0", String("903C00")},
             {"MIDIOUT_2", String("903C7F")},
             {"MIDIOUT_10", String("903C01")},
             {"AUTO_MIDIOUT_0", String("B0067F")},
             {"AUTO_MIDIOUT_1", String("B00600")}}},
           {kButton, "onSeven", {}, {{"ALL_LED_ON_LOOK", String("7")}}},
           {kButton, "noLeds", {}, {{"ALL_LED_OFF_LOOK", String("-1")}}},
           {kButton,
            "cycled",
            {},
            {{"CYCLED_LED_START_LOOK", String("6")}, {"CYCLED_LED_END_LOOK", String("9")}}},
           {kButton, "halfCycled", {}, {{"CYCLED_LED_START_LOOK", String("6")}}},
           {kButton,
            "backwards",
            {},
            {{"CYCLED_LED_START_LOOK", String("9")}, {"CYCLED_LED_END_LOOK", String("6")}}},
           {kButton, "words", {}, {{"ALL_LED_ON_LOOK", String("x7")}}}});
    struct Row
    {
        // Expected looks for all LEDs on and off, first and last look of the cycle, and number of
        // looks in the cycle, with -1 where there is none.
        int on, off, start, end, count;
    };
    // The count is end minus start plus one, so 6 to 9 gives 4. Without a complete pair of cycle
    // looks the cycle is the single "on" look, as for halfCycled: 5 to 5, count 1. A cycle that
    // ends before it starts, or an "off" look of -1, gives count -1. The text "x7" reads as 0.
    const Row rows[] = {{5, 4, 5, 5, 1}, {7, 6, 7, 7, 1},  {5, -1, 5, 5, -1}, {5, 4, 6, 9, 4},
                        {5, 4, 5, 5, 1}, {5, 4, 9, 6, -1}, {0, 4, 0, 0, 1}};
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->GetName().GetCString());
        // A new recorder for each label, so the assertion raised for one is not credited to the
        // next.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(labels[i]->GetAllLedOnLook(), rows[i].on);
        EXPECT_EQ(labels[i]->GetAllLedOffLook(), rows[i].off);
        EXPECT_EQ(labels[i]->GetCycledLedStartLook(), rows[i].start);
        EXPECT_EQ(labels[i]->GetCycledLedEndLook(), rows[i].end);
        EXPECT_EQ(labels[i]->GetCycledLedLookCount(), rows[i].count);
        // The file and number name one particular assertion by its place in the source. It must
        // fire for the backwards cycle and stay silent for the six other labels.
        EXPECT_EQ(assertions.Has("UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel", 244),
                  std::string(labels[i]->GetName().GetCString()) == "backwards");
    }

    // Attaching sent the automatic messages; MIDIOUT_10 sorts before
    // MIDIOUT_2, so it is step 1.
    const RCPtr<Label> plain = labels[0];
    auto sent = midi->SentTo("Surface");
    // The port may have received other messages before these, so the checks look at the last two
    // and not at the total.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], (Bytes{0xB0, 0x06, 0x7F}));
    EXPECT_EQ(sent.back(), (Bytes{0xB0, 0x06, 0x00}));
    // The count is the number of MIDIOUT keys, three here, and not the highest number in a key,
    // which is 10. A step is an index into the sorted keys.
    EXPECT_EQ(plain->GetMidiOutStepCount(), 3);
    EXPECT_EQ(plain->SendMidiOutStep(2), 0);
    EXPECT_EQ(midi->SentTo("Surface").back(), (Bytes{0x90, 0x3C, 0x7F})) << "MIDIOUT_2 is the third key";
    EXPECT_EQ(plain->SendMidiOutStep(1), 0);
    EXPECT_EQ(midi->SentTo("Surface").back(), (Bytes{0x90, 0x3C, 0x01})) << "MIDIOUT_10 is the second key";
    const size_t count = midi->SentTo("Surface").size();
    // The second label has no MIDIOUT keys. Sending a step must report failure and put nothing on
    // the port, which the unchanged count proves.
    EXPECT_EQ(labels[1]->SendMidiOutStep(1), QF_E_FAIL);
    EXPECT_EQ(midi->SentTo("Surface").size(), count);
}

TEST_F(SurfacePage, ResultsClimbThroughNestedViews)
{
    // The inner label sits in deckView and the outer one directly in the page's view. Each has a
    // single step, so one message passes it.
    Build({{kButton, "inner", {{"MIDIIN_0", String("903C7F")}}, {}, 6, false, "deckView"},
           {kButton, "outer", {{"MIDIIN_0", String("903D7F")}}}},
          {"deckView"});
    auto deck = RCPtr<LTestModuleView>(
        dynamic_cast<LTestModuleView*>(view->FindChildByName(String("deckView")).Get()));
    ASSERT_TRUE(deck);
    // A second listener on the nested view, to show that a result is announced at both levels and
    // not just at the top.
    RCPtr<ResultListener> deckListener(new ResultListener);
    deckListener->Subscribe(RCPtr<LNotificationDistributor>(deck.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT);
    // The outer view binds the nested view and, below it, its label too.
    EXPECT_EQ(view->GetTestModules().GetCount(), 3);
    EXPECT_EQ(deck->GetTestModules().GetCount(), 1);

    Move({0x90, 0x3C, 0x7F});
    ExpectState(labels[0], R::Passed);
    // The nested view has one label and passes with it. The outer view also counts its own label,
    // so it stays untested until that one passes as well.
    EXPECT_EQ(deck->GetTestResult(), R::Passed);
    EXPECT_EQ(view->GetTestResult(), R::Untested) << "the outer label is untested";
    EXPECT_FALSE(deckListener->Received().empty());
    EXPECT_FALSE(listener->Received().empty());
    Move({0x90, 0x3D, 0x7F});
    ExpectState(labels[1], R::Passed);
    EXPECT_EQ(view->GetTestResult(), R::Passed);
    EXPECT_EQ(listener->Received().back(), 2);

    // A reset of the whole view resets every label and says so.
    view->ResetTestResults();
    ExpectState(labels[0], R::Untested);
    ExpectState(labels[1], R::Untested);
    EXPECT_EQ(view->GetTestResult(), R::Untested);
}

TEST(MidiTestLabel, WithoutItsClientEveryMidiOperationFails)
{
    // A label whose initialisation never ran has no MIDI client.
    RCPtr<Label> label(new Label(nullptr, String("orphan")));
    EXPECT_EQ(label->OpenMidi(), QF_E_FAIL);
    EXPECT_EQ(label->CloseMidi(), QF_E_FAIL);
    EXPECT_EQ(label->SetEnableMidiInput(true), QF_E_FAIL);
    EXPECT_EQ(label->SetMidiFilter(nullptr), QF_E_FAIL);
    // Gives the label a step 0, so that the failure of sending it comes from the missing client
    // and not from an empty list. Step 3 does not exist in either case.
    label->AddMidiOutMessage(0, MidiMessage(0x90, 0x3C, 0x7F));
    EXPECT_EQ(label->SendMidiOutStep(0), QF_E_FAIL);
    EXPECT_EQ(label->SendMidiOutStep(3), QF_E_FAIL);
    // Nothing is expected of this call except that it returns on a label without a client.
    label->Activate();
    Array<MidiMessage> untouched;
    // One entry put in beforehand shows that a failed query leaves the caller's array as it was,
    // neither cleared nor extended.
    untouched.Add(MidiMessage(0xB0));
    EXPECT_EQ(label->GetMidiInMessages(0, untouched), QF_E_FAIL);
    EXPECT_EQ(untouched.GetCount(), 1);
    qm25ta::AssertionRecorder assertions;
    // 5 is the state reported when there is no engine to ask. Reading also raises an assertion,
    // and the write below raises another, at its own place; neither throws.
    EXPECT_EQ(static_cast<int>(label->GetTestState()), 5) << "no engine";
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel", 333));
    label->SetTestState(R::Passed);
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel", 377));
}

RCPtr<LMultiLookLabel> ArrowOf(const RCPtr<Label>& label)
{
    // Gives null when the label has no arrow or the child is of another class, so callers can
    // assert on the result.
    return RCPtr<LMultiLookLabel>(
        dynamic_cast<LMultiLookLabel*>(label->FindChildByName(String("directionArrowMultiLookLabel")).Get()));
}

TEST_F(SurfacePage, AFaderPassesOnlyASweepFromTopToBottomThatNeverRises)
{
    // The step text holds two bytes, status and controller. The third byte of a message is the
    // position of the control, so B007 matches every value of controller 7.
    Build({{kSlider, "volumeFader", {{"MIDIIN_0", String("B007")}}, {}, 6, true},
           {kSlider,
            "threeStepFader",
            {{"MIDIIN_0", String("B009")}, {"MIDIIN_1", String("B029")}, {"MIDIIN_2", String("B049")}}},
           {kSlider, "stepLessFader", {}}});
    const RCPtr<Label> fader = labels[0];
    // Without steps, or with more than two, no message counts.
    Move({0xB0, 0x09, 0x7F});
    Move({0xB0, 0x29, 0x7F});
    // This is the controller of volumeFader as well, so that label has already received a value
    // when the rows start. The reset at the top of each row clears it.
    Move({0xB0, 0x07, 0x00});
    ExpectState(labels[1], R::Untested);
    ExpectState(labels[2], R::Untested);
    const RCPtr<LMultiLookLabel> arrow = ArrowOf(fader);
    ASSERT_TRUE(arrow);
    struct Row
    {
        std::vector<uint8_t> values;
        R result;
    };
    // Recording starts at 127. In the first row 100 comes before it and is left out, and the rest
    // falls to 0. In the second 95 follows 90, a rise, so reaching 0 no longer helps. The third
    // shows that repeated values are allowed.
    const Row rows[] = {{{100, 127, 120, 64, 10, 0}, R::Passed},
                        {{127, 90, 95, 0}, R::Failed},
                        {{127, 127, 126, 126, 0}, R::Passed},
                        {{5, 0, 3}, R::Testing}}; // never reached the top
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(row.values.begin(), row.values.end())));
        fader->ResetTestResults();
        ExpectState(fader, R::Untested);
        EXPECT_TRUE(arrow->IsVisible(false));
        EXPECT_EQ(arrow->GetActiveLookIndex(), 0);
        for (size_t i = 0; i < row.values.size(); ++i) {
            Move({0xB0, 0x07, row.values[i]});
            if (i == 0)
                ExpectState(fader, R::Testing);
            // At the top the arrow changes from look 0 to look 1. The last value of a row is left
            // out, since the sweep may be over by then.
            if (row.values[i] == 127 && i + 1 < row.values.size()) {
                EXPECT_EQ(arrow->GetActiveLookIndex(), 1) << "recording";
            }
        }
        ExpectState(fader, row.result);
        // The arrow stays visible as long as the test is open and is hidden once there is a
        // result, passed or failed.
        EXPECT_EQ(arrow->IsVisible(false), row.result == R::Testing);
    }
    // Another control during the sweep fails it.
    fader->ResetTestResults();
    ExpectState(fader, R::Untested);
    Move({0xB0, 0x07, 0x7F});
    Move({0xB0, 0x08, 0x40});
    ExpectState(fader, R::Failed);
}

TEST_F(SurfacePage, FinerFadersSweepAsValuePairsInTheirPolarity)
{
    // Two steps make one finer value: MIDIIN_0 carries the high part and MIDIIN_1 the low part, on
    // controllers 0x20 apart, such as 0x07 and 0x27.
    Build({{kSlider, "pitchFader", {{"MIDIIN_0", String("B007")}, {"MIDIIN_1", String("B027")}}},
           {kSlider,
            "reverseFader",
            {{"MIDIIN_0", String("B008")}, {"MIDIIN_1", String("B028")}},
            {{"IS_REVERSE_POLARITY_TEST", String("TRUE")}}}});
    const RCPtr<Label> pitch = labels[0], reverse = labels[1];
    // Sends the high part first and the low part second, since the two messages together form one
    // position.
    auto pair = [&](uint8_t controller, uint8_t high, uint8_t low) {
        Move({0xB0, controller, high});
        Move({0xB0, static_cast<uint8_t>(controller + 0x20), low});
    };
    pair(0x07, 127, 127);
    ExpectState(pitch, R::Testing);
    // The totals in the comments weigh the high part by 127: 10 * 127 + 6 is 1276, then 1275, then
    // 10 * 127 + 127 is 1397, which is the rise. 11 * 127 + 0 is also 1397.
    pair(0x07, 10, 6);
    pair(0x07, 10, 5);
    pair(0x07, 10, 127); // 1397
    pair(0x07, 11, 0);   // 1397 again: equal is fine
    pair(0x07, 0, 0);
    {
        SCOPED_TRACE("1397 after 1275 rises");
        ExpectState(pitch, R::Failed);
    }

    pitch->ResetTestResults();
    ExpectState(pitch, R::Untested);
    // The same positions in falling order: 1397, 1397 again, 1276, 1275 and 0. The equal pair in
    // the middle does not count as a rise.
    pair(0x07, 127, 127);
    pair(0x07, 11, 0);
    pair(0x07, 10, 127);
    pair(0x07, 10, 6);
    pair(0x07, 10, 5);
    pair(0x07, 0, 0);
    ExpectState(pitch, R::Passed);

    pair(0x08, 127, 127); // the end pair before the start: nothing recorded
    ExpectState(reverse, R::Testing);
    // In reverse polarity the sweep starts at 0 and must not fall: 0, then 5 * 127 + 5 is 640,
    // then 1276, then the top.
    pair(0x08, 0, 0);
    pair(0x08, 5, 5);
    pair(0x08, 10, 6);
    pair(0x08, 127, 127);
    ExpectState(reverse, R::Passed);
    reverse->ResetTestResults();
    ExpectState(reverse, R::Untested);
    pair(0x08, 0, 0);
    // 1276 followed by 640 is a fall, which fails a reversed fader even though it reaches the top
    // afterwards.
    pair(0x08, 10, 6);
    pair(0x08, 5, 5);
    pair(0x08, 127, 127);
    ExpectState(reverse, R::Failed);
}

TEST(AbsoluteControllerLabel, TravelOfAWrappingPositionCounter)
{
    using L = LAbsoluteControllerTestMultiLookLabel;
    // Builds a run of positions from one end to the other, both included when the step fits, and
    // wraps each into 0 to 16383. Adding 16384 before the second modulo handles negative values:
    // -100 becomes 16284. The sign of the step chooses the loop's end condition, so the step must
    // not be zero.
    auto ramp = [](int from, int to, int step) {
        std::vector<uint16_t> p;
        for (int v = from; step > 0 ? v <= to : v >= to; v += step)
            p.push_back(static_cast<uint16_t>(((v % 16384) + 16384) % 16384));
        return p;
    };
    struct Row
    {
        const char* what;
        std::vector<uint16_t> positions;
        bool circle;
        int forwardWraps, backwardWraps;
    };
    // A circle is 3600 positions. 1000 to 4600 is exactly that, while the run towards 4599 in
    // steps of 100 ends at 4500, a travel of 3500. Across zero, 15000 to 18600 is a full circle
    // and the run that stops at 18400 is not. A wrap must add to the travel and not look like a
    // jump back.
    const Row rows[] = {
        {"1000 to 4600 without a wrap", ramp(1000, 4600, 200), true, 0, 0},
        {"1000 to 4599", ramp(1000, 4599, 100), false, 0, 0},
        {"15000 across 0 to 2216", ramp(15000, 16384 + 2216, 100), true, 1, 0},
        {"15000 across 0 to 2100", ramp(15000, 16384 + 2100, 100), false, 1, 0},
        {"backwards across 0", ramp(200, -200, -100), false, 0, 1},
        {"one position", {1000}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const L::TravelAnalysis travel = L::AnalyseTravel(row.positions, 3600);
        EXPECT_EQ(travel.fullForwardCircle, row.circle);
        EXPECT_EQ(travel.forwardWraps, row.forwardWraps);
        EXPECT_EQ(travel.backwardWraps, row.backwardWraps);
    }
}

TEST_F(SurfacePage, APlatterPassesAForwardCircleThenBackwardSteps)
{
    Build({{kPlatter,
            "platter",
            {{"MIDIIN_0", String("B010")}, {"MIDIIN_1", String("B030")}},
            {{"IS_CIRCULAR", String("true")}},
            6,
            true},
           {kPlatter, "oneStepPlatter", {{"MIDIIN_0", String("B011")}}, {{"IS_CIRCULAR", String("true")}}}});
    const RCPtr<Label> platter = labels[0], single = labels[1];
    const RCPtr<LMultiLookLabel> arrow = ArrowOf(platter);
    // Splits a position into two 7-bit parts and sends the high one first: 4600 is 35 * 128 + 120.
    auto at = [&](int position) {
        Move({0xB0, 0x10, static_cast<uint8_t>(position / 128)});
        Move({0xB0, 0x30, static_cast<uint8_t>(position % 128)});
    };
    testing::internal::CaptureStderr();
    // Ten positions 400 apart, a travel of 3600 from first to last, which completes the forward
    // circle on the last one.
    for (int p = 1000; p <= 4600; p += 400)
        at(p);
    ExpectState(platter, R::Testing);
    EXPECT_EQ(arrow->GetActiveLookIndex(), 1) << "now backwards";
    // The first position after the circle starts the count afresh.
    for (int i = 1; i <= 128; ++i)
        at(4600 - 8 * i);
    {
        SCOPED_TRACE("127 backward steps are not yet enough");
        ExpectState(platter, R::Testing);
    }
    at(4600 - 8 * 129);
    ExpectState(platter, R::Passed);
    const std::string log = testing::internal::GetCapturedStderr();
    // A text that is not found gives npos, the largest value. This comparison therefore fails if
    // the forward entry is missing, but would hold if just the backward one were, which is why the
    // next check is needed.
    EXPECT_LT(log.find("FullCircleForwardRotationTestPassed"), log.find("BackwardMovementTestPassed"));
    EXPECT_NE(log.find("BackwardMovementTestPassed"), std::string::npos);

    Move({0xB0, 0x11, 0x40}); // a circular control with one step is not supported
    ExpectState(single, R::Untested);
}

TEST_F(SurfacePage, AnEncoderPassesAsManyStepsUpAsDown)
{
    Build({{kEncoder, "browseEncoder", {{"MIDIIN_0", String("B010")}}, {}, 6, true},
           {kEncoder, "loopEncoder", {{"MIDIIN_0", String("B011")}}}});
    auto* browse = dynamic_cast<LEncoderTestMultiLookLabel*>(labels[0].Get());
    auto* loop = dynamic_cast<LEncoderTestMultiLookLabel*>(labels[1].Get());
    ASSERT_TRUE(browse && loop);
    // A step count of zero is not taken over, and the count stays at 20. The moves below add up to
    // that number.
    browse->SetStepCount(0);
    EXPECT_EQ(browse->GetStepCount(), 20);
    loop->SetStepCount(8);
    const RCPtr<LMultiLookLabel> arrow = ArrowOf(labels[0]);
    EXPECT_EQ(arrow->GetActiveLookIndex(), 1);

    Move({0xB0, 0x10, 0x04}); // starts, not counted
    ExpectState(labels[0], R::Testing);
    // Five messages of +4 make the 20 steps up. The first message above starts the test and is not
    // among them.
    for (int i = 0; i < 5; ++i)
        Move({0xB0, 0x10, 0x04});
    EXPECT_TRUE(DrainUntil([&] { return arrow->GetActiveLookIndex() == 0; })) << "now the other way";
    Move({0xB0, 0x10});       // wrong length
    Move({0xB1, 0x10, 0x04}); // other channel
    // 0x7C is 124, which stands for 124 - 128 = -4. Four of them make 16 steps down, one message
    // short, which also shows that the two stray messages above neither counted nor failed the
    // test.
    for (int i = 0; i < 4; ++i)
        Move({0xB0, 0x10, 0x7C});
    ExpectState(labels[0], R::Testing);
    Move({0xB0, 0x10, 0x7C});
    ExpectState(labels[0], R::Passed);
    EXPECT_FALSE(arrow->IsVisible(false));

    // A step the wrong way once a phase has begun fails.
    Move({0xB0, 0x11, 0x04});
    Move({0xB0, 0x11, 0x7C}); // wrong way before any step up: ignored
    // With a count of 8 this single message completes the way up. The next one begins the way
    // down, so the +4 after it goes the wrong way and fails the label.
    Move({0xB0, 0x11, 0x08});
    Move({0xB0, 0x11, 0x7C});
    Move({0xB0, 0x11, 0x04});
    ExpectState(labels[1], R::Failed);
    labels[1]->ResetTestResults();
    ExpectState(labels[1], R::Untested);
    Move({0xB0, 0x11, 0x04});
    Move({0xB0, 0x11, 0x08});
    // 0x78 is 120, so -8: the whole way down in one message, as 0x08 was the whole way up. The
    // 0x04 before them starts the test and is not counted.
    Move({0xB0, 0x11, 0x78});
    {
        SCOPED_TRACE("8 up, 8 down");
        ExpectState(labels[1], R::Passed);
    }

    struct Row
    {
        int encoding, value, step;
        bool decoded;
    };
    // Encoding 0 takes 128 off from 63 upwards, so 62 stays 62 and 63 becomes -65. Encoding 1 is
    // the distance from 64, so 60 is -4. Encoding 2 is encoding 0 with the sign turned, so 124 is
    // +4. Encoding 3 is refused.
    const Row rows[] = {{0, 4, 4, true},   {0, 62, 62, true}, {0, 63, -65, true}, {0, 127, -1, true},
                        {1, 64, 0, true},  {1, 60, -4, true}, {1, 70, 6, true},   {2, 4, -4, true},
                        {2, 124, 4, true}, {2, 63, 65, true}, {3, 4, 0, false}};
    for (const Row& row : rows) {
        browse->SetEncoding(row.encoding);
        int32_t step = 0;
        EXPECT_EQ(browse->DecodeEncoderMessage(MidiMessage(0xB0, 0x10, row.value), step), row.decoded)
            << row.encoding << " " << row.value;
        // The step is compared when decoding succeeded. For a refused encoding the return value is
        // all that is checked.
        if (row.decoded) {
            EXPECT_EQ(step, row.step) << row.encoding << " " << row.value;
        }
    }
}

TEST_F(SurfacePage, TheOperatorsVerdictIsTheVerificationPanelsResult)
{
    Build({}, {}, {"manualVerificationTest", "secondVerification"});
    const RCPtr<LManualVerificationTestPanel> first = panels[0], second = panels[1];
    EXPECT_EQ(first->GetTestResult(), R::Untested);
    // Posting queues the click, and the button acts on it when the queue is drained, so each click
    // is followed by a settle.
    auto click = [](const RCPtr<LManualVerificationTestPanel>& panel, const char* button) {
        panel->FindChildByName(String(button))->Post(LNotification::Create("NID_LEFT_CLICK"));
    };
    // Waits for the panel's verdict and also for the view to have left Testing, so the view's own
    // result can be read straight afterwards.
    auto settle = [&](const RCPtr<LManualVerificationTestPanel>& panel, R verdict) {
        return DrainUntil(
            [&] { return panel->GetTestResult() == verdict && view->GetTestResult() != R::Testing; });
    };
    click(first, "passButton");
    EXPECT_TRUE(settle(first, R::Passed));
    EXPECT_EQ(second->GetTestResult(), R::Untested) << "each panel keeps its own verdict";
    EXPECT_EQ(view->GetTestResult(), R::Untested);
    click(second, "passButton");
    EXPECT_TRUE(settle(second, R::Passed));
    EXPECT_TRUE(DrainUntil([&] { return view->GetTestResult() == R::Passed; }));
    EXPECT_EQ(listener->Received().back(), 2);
    click(first, "failButton");
    EXPECT_TRUE(settle(first, R::Failed));
    EXPECT_TRUE(DrainUntil([&] { return view->GetTestResult() == R::Failed; }));
    // The search returns the interface, so the panel is cast to the same interface before the
    // pointers are compared. With several base classes the two addresses of one object can differ.
    EXPECT_EQ(FindManualVerificationTest(RCPtr<LControl>(view), String("manualVerificationTest")).Get(),
              static_cast<IManualVerificationTest*>(first.Get()));

    view->ResetFailedSubtests();
    EXPECT_TRUE(settle(first, R::Untested));
    EXPECT_EQ(second->GetTestResult(), R::Passed) << "only the failed one";
    EXPECT_TRUE(DrainUntil([&] { return view->GetTestResult() == R::Untested; }));

    // Without an engine there is no verdict to read.
    SetRootModuleEngineSource(nullptr);
    {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(static_cast<int>(first->GetTestResult()), 5);
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/ManualVerificationTestPanel", 49));
    }
    // The source is set for the whole program, so it is put back before TearDown. The lambda reads
    // the fixture's engine on each call and is valid as long as the fixture lives.
    SetRootModuleEngineSource([this] { return engine; });
}

TEST_F(SurfacePage, AVerificationPanelNeedsItsTwoButtons)
{
    // Each round builds a new page in which one of the two buttons is a plain label of the right
    // name. Finding the name is therefore not enough: the panel needs a child of the button class.
    for (const char* missing : {"passButton", "failButton"}) {
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto panel = qm25ta::LooksDescriptor("TestApp.ManualVerificationTest", "manualVerificationTest", {},
                                             1, {}, mainDescriptor);
        for (const char* button : {"passButton", "failButton"})
            qm25ta::LooksDescriptor(button == std::string(missing) ? "Framework.Label" : "Framework.Button",
                                    button, {}, 1, {}, panel);
        // Stays empty when nothing is thrown, and then the comparison below fails. The two
        // expected texts differ in the button's name and in the place that reports it.
        std::string error;
        try {
            LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, std::string("Runtime Error : Null Pointer : Failed to find ") + missing +
                             " :  : UI/TestAppCommon/ManualVerificationTestPanel : Line " +
                             (missing == std::string("passButton") ? "30" : "33"));
    }
}

// The serial page under the main control, placed at the serial test's
// parameters.
struct SerialPage : SurfacePage
{
    void SetUp() override
    {
        // The fake tools are reset before the engine opens, so it starts without what an earlier
        // test wrote, and again after everything is closed, so nothing is carried on.
        qm25ta::ResetFakeTools();
        SurfacePage::SetUp();
    }
    void TearDown() override
    {
        // The page is released before the base class closes MIDI and the engine, in line with the
        // order kept there.
        serialView = nullptr;
        SurfacePage::TearDown();
        qm25ta::ResetFakeTools();
    }
    void BuildSerialPage()
    {
        // Kept out of SetUp so a test can first prepare the surface, such as its stored
        // manufacturing data, which the page then finds. The page's class key is also the first
        // half of the table keys below.
        constexpr const char* kPage = "TestApp.System.SerialTestView";
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto page = qm25ta::LooksDescriptor(kPage, "serialTestView", {}, 1, {}, mainDescriptor);
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, page);
        qm25ta::LooksDescriptor("Framework.TextBox", "serialNumberInputTextBox", {0, 0, true, 0, 0, 300, 40},
                                1, {}, page);
        qm25ta::LooksDescriptor("Framework.Button", "programmSerialButton", {}, 1, {}, page);
        // Both status labels get one text with room for a serial and one for the case that there
        // is none.
        for (const char* name : {"midiDeviceSerialTestStatusLabel", "bootloaderSerialTestStatusLabel"}) {
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, page);
            LControlFactory::Get().RegisterStringTable(
                String((std::string(kPage) + "|" + name).c_str()),
                LStringTable::Create(
                    {{"LABEL", String("Serial: %s")}, {"LABEL_NA", String("Serial: none")}}));
        }
        LControlFactory::Get().RegisterStringTable(
            String((std::string(kPage) + "|instructionsLabel").c_str()),
            LStringTable::Create({{"LABEL", String("Finish the other tests first")},
                                  {"LABEL_READY_FOR_SERIAL_SCAN", String("Scan the serial number")}}));
        window = LRootWindow::Create();
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
        serialView = RCPtr<LSerialTestView>(
            dynamic_cast<LSerialTestView*>(main->FindChildByName(String("serialTestView")).Get()));
        ASSERT_TRUE(serialView);
        window->SetRootControl(main);
        const RCPtr<LRootModule> root = engine->GetRootModule();
        // Finds the first parameter whose module is the serial test and places the page there. If
        // no module matches, the page's first id stays 0 and the assertion after the loop reports
        // it.
        for (int32_t i = 0; i < LRootModuleEngine::kParamCount; ++i) {
            const RCPtr<LParameterizedModule> owner = root->FindModule(engine->GetFirstParamId() + i);
            if (owner && dynamic_cast<LSerialTest*>(owner.Get())) {
                serialView->Init(nullptr, owner->GetFirstParamID(), owner->GetIndex());
                break;
            }
        }
        ASSERT_NE(serialView->GetFirstParamID(), 0);
    }
    RCPtr<LControl> Child(const char* name) { return serialView->FindChildByName(String(name)); }
    std::string Text(const char* name) { return Child(name)->GetLabel().GetCString(); }
    // Reads one of the serial test's parameters from the engine: offset 0 is the total result, 1
    // the surface and 2 the bootloader.
    int8_t Param(int32_t offset)
    {
        Variant v;
        engine->GetDeviceParamValue(ParamDescriptor(serialView->GetFirstParamID() + offset, Variant()), v);
        return v.ToInt8();
    }
    void Scan(const std::string& text)
    {
        dynamic_cast<LTextBox*>(Child("serialNumberInputTextBox").Get())->SetText(String(text.c_str()), true);
    }
    // Clicks the button and drains once. The results may still be on their way when this returns,
    // so tests follow it with Settled.
    void Program()
    {
        Child("programmSerialButton")->Post(LNotification::Create("NID_LEFT_CLICK"));
        Drain();
    }
    // The arguments come in the order surface, bootloader, total, while the offsets are 1, 2 and
    // 0. Inside this method midi is the expected number and hides the fixture's device object.
    bool Settled(int8_t midi, int8_t boot, int8_t total)
    {
        return DrainUntil([&] { return Param(1) == midi && Param(2) == boot && Param(0) == total; });
    }
    RCPtr<LSerialTestView> serialView;
};

TEST_F(SerialPage, AScannedSerialIsWrittenToBothPlacesAndReadBack)
{
    // An unprogrammed surface: its data starts with an unprintable byte.
    midi->SetManufacturingData("Surface", Bytes(16, 0xFF));
    BuildSerialPage();
    EXPECT_TRUE(Settled(0, 0, 0));
    EXPECT_EQ(Text("midiDeviceSerialTestStatusLabel"), "Serial: none");
    EXPECT_EQ(Text("bootloaderSerialTestStatusLabel"), "Serial: none");
    // The box stays hidden until the page is told that it may scan, and the instruction text
    // changes with it.
    EXPECT_FALSE(Child("serialNumberInputTextBox")->IsVisible(false));
    serialView->SetReadyForScan(true);
    EXPECT_TRUE(Child("serialNumberInputTextBox")->IsVisible(false));
    EXPECT_EQ(Text("instructionsLabel"), "Scan the serial number");

    // One character short. The next text has 19: four for the "S/N:" prefix and fifteen for the
    // serial, and that makes the program button appear.
    Scan("S/N:KB90A123456789"); // 18 characters
    EXPECT_FALSE(Child("programmSerialButton")->IsVisible(false));
    Scan("S/N:KB90A1234567890");
    EXPECT_TRUE(Child("programmSerialButton")->IsVisible(false));
    // The scanner's Return writes nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(serialView->OnUnhandledChildKey(LKeyParam::Create(KeyCode{0x200D0000}, false)), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LSerialTestView::OnUnhandledChildKey handling"),
              std::string::npos);
    // Taken right before programming, so sent[before] is the first message the click causes,
    // whatever was sent earlier.
    const size_t before = midi->SentTo("Surface").size();
    Program();
    EXPECT_TRUE(Settled(2, 2, 2));
    EXPECT_EQ(serialView->GetTestResult(), R::Passed);

    const std::string serial = "KB90A1234567890";
    // F0 and F7 frame a System Exclusive message. The fifteen characters of the serial and the
    // closing zero make sixteen bytes, the size of the data set on the surface above. The "S/N:"
    // prefix is not written.
    Bytes written = {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x79, 0x00, 0x10};
    for (char c : serial)
        written.push_back(static_cast<uint8_t>(c));
    written.push_back(0x00);
    written.push_back(0xF7);
    const auto sent = midi->SentTo("Surface");
    // Guards the index below: without a new message, sent[before] would be past the end.
    ASSERT_GT(sent.size(), before);
    EXPECT_EQ(sent[before], written);
    EXPECT_EQ(qm25ta::ReadSysrootFile("/fake/fw_env"), "serial#=" + serial + "\n");
    EXPECT_EQ(Text("midiDeviceSerialTestStatusLabel"), "Serial: " + serial);
    EXPECT_EQ(Text("bootloaderSerialTestStatusLabel"), "Serial: " + serial);
    EXPECT_TRUE(
        dynamic_cast<LTextBox*>(Child("serialNumberInputTextBox").Get())->GetModel().GetText().IsEmpty());
    // Programming empties the box, and with an empty box the button goes away again.
    EXPECT_FALSE(Child("programmSerialButton")->IsVisible(false));

    // A scan that is no printable ASCII writes nothing anywhere.
    const size_t count = midi->SentTo("Surface").size();
    // Seventeen plain characters and one accented letter of two bytes, nineteen bytes in all. The
    // length in bytes fits, so it is the content that must stop the write.
    Scan("S/N:KB90A12345678\xc3\xa9");
    Program();
    EXPECT_EQ(midi->SentTo("Surface").size(), count);
    EXPECT_EQ(qm25ta::ReadSysrootFile("/fake/fw_env"), "serial#=" + serial + "\n");
    // A refused scan leaves the results of the last programming in place and does not turn them
    // into a failure.
    EXPECT_TRUE(Settled(2, 2, 2));
}

struct ReadOnlySurface : SerialPage
{
    // Runs before SetUp opens the ports, so the surface exists with this behaviour from the start.
    // Changing it later would be too late for OpenMidi.
    ReadOnlySurface() { pairs[0].keepsManufacturingData = true; }
};

TEST_F(ReadOnlySurface, ASurfaceThatKeepsItsOldSerialFailsOnlyItsOwnStatus)
{
    BuildSerialPage();
    EXPECT_TRUE(Settled(2, 0, 0)) << "its old serial reads as one";
    serialView->SetReadyForScan(true);
    Scan("S/N:KB90A1234567890");
    Program();
    // Surface failed, bootloader passed, total failed: the serial read back differs from the one
    // written, and one failed part is enough to fail the whole.
    EXPECT_TRUE(Settled(1, 2, 1));
    EXPECT_EQ(Text("midiDeviceSerialTestStatusLabel"), "Serial: ABCDEFGHIJKLMNO");
    EXPECT_EQ(serialView->GetTestResult(), R::Failed);
}

// Counts how often the first binding is asked. It is never reset, so a test compares two readings
// and not the absolute value.
std::atomic<int> gVersionReads{0};

// Bindings of the tests' own labels, beside the board's (whose labels these
// skins do not have).
void AddTestBindings()
{
    // The factory is a single object that outlives a test, so the bindings are added once per
    // process and not again on a second call.
    static bool added = false;
    if (added)
        return;
    added = true;
    // Static, so the entries stay valid after this function returns. Each function fills in the
    // text and returns whether it could read the version; the count passed with the table must
    // match its entries.
    static const BindToFunction table[] = {
        {String("appVersionLabel"),
         [](String& out) {
             ++gVersionReads;
             out = String("1.2.3");
             return true;
         }},
        {String("brokenVersionLabel"),
         [](String& out) {
             out = String("ERROR");
             return false;
         }},
        {String("untitledVersionLabel"),
         [](String& out) {
             out = String("4.5");
             return true;
         }},
    };
    VersionInfoBindingFactory::GetInstance().AddBindings(table, 3);
}

TEST_F(SerialPage, VersionPanelsShowEachBindingsVersionAndTheOperatorJudgesThem)
{
    AddTestBindings();
    auto mainDescriptor = LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
    auto panel =
        qm25ta::LooksDescriptor("TestApp.VersionInfoPanel.QT51", "versionPanel", {}, 1, {}, mainDescriptor);
    auto versions =
        qm25ta::LooksDescriptor("TestApp.System.VersionTestView", "versionsTest", {}, 1, {}, mainDescriptor);
    // Both pages get the same three labels. The class key is kept beside each descriptor because
    // the string tables are found through it.
    for (const auto& parent : {std::make_pair("TestApp.VersionInfoPanel.QT51", panel),
                               std::make_pair("TestApp.System.VersionTestView", versions)}) {
        for (const char* name : {"appVersionLabel", "brokenVersionLabel", "untitledVersionLabel"}) {
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, parent.second);
            // The untitled label gets no table on purpose: its text stays empty although its
            // binding delivers a version, and an assertion is recorded.
            if (std::string(name) != "untitledVersionLabel")
                LControlFactory::Get().RegisterStringTable(
                    String((std::string(parent.first) + "|" + name).c_str()),
                    LStringTable::Create({{"LABEL", String("Version %s")}}));
        }
    }
    auto verification = qm25ta::LooksDescriptor("TestApp.ManualVerificationTest", "manualVerificationTest",
                                                {}, 1, {}, versions);
    qm25ta::LooksDescriptor("Framework.Button", "passButton", {}, 1, {}, verification);
    qm25ta::LooksDescriptor("Framework.Button", "failButton", {}, 1, {}, verification);

    // Made before the controls, so that assertions raised while they are being created are caught
    // as well.
    qm25ta::AssertionRecorder assertions;
    window = LRootWindow::Create();
    main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
    ASSERT_TRUE(main);
    auto* info = dynamic_cast<LVersionInfoPanel*>(main->FindChildByName(String("versionPanel")).Get());
    auto* test = dynamic_cast<LVersionsTestView*>(main->FindChildByName(String("versionsTest")).Get());
    ASSERT_TRUE(info && test);
    auto label = [](LControl* parent, const char* name) {
        return dynamic_cast<LTestStatusMultiLookLabel*>(parent->FindChildByName(String(name)).Get());
    };
    EXPECT_STREQ(label(info, "appVersionLabel")->GetLabel().GetCString(), "Version 1.2.3");
    EXPECT_EQ(label(info, "appVersionLabel")->GetActiveLookIndex(), 0);
    EXPECT_STREQ(label(info, "brokenVersionLabel")->GetLabel().GetCString(), "Version ERROR");
    EXPECT_EQ(label(info, "brokenVersionLabel")->GetActiveLookIndex(), 1) << "failed look";
    EXPECT_STREQ(label(info, "untitledVersionLabel")->GetLabel().GetCString(), "");
    EXPECT_TRUE(assertions.Has("../QFFramework/Include/../ControlBase/Control", 543));

    // About once a second, however often the idle calls come.
    uint32_t now = 5000;
    // The panel takes its time from this variable, so the test moves the clock by hand and does
    // not have to sleep.
    info->SetTickSource([&] { return now; });
    // Creating the panels has already read versions, so the number is noted here and the
    // difference is checked. After 2000 ticks the first idle call reads once; 400 ticks later
    // neither of the two further calls does.
    const int reads = gVersionReads;
    now += 2000;
    info->ProcessIdle();
    now += 400;
    info->ProcessIdle();
    info->ProcessIdle();
    EXPECT_EQ(gVersionReads - reads, 1);

    // The versions test: its labels filled on a reset, the board's missing
    // labels asserted and skipped; the verdict is the operator's.
    const RCPtr<LRootModule> root = engine->GetRootModule();
    // Looks for the version test's module in the same way as the serial page does, and places the
    // view at its parameters.
    for (int32_t i = 0; i < LRootModuleEngine::kParamCount; ++i) {
        const RCPtr<LParameterizedModule> owner = root->FindModule(engine->GetFirstParamId() + i);
        if (owner && dynamic_cast<LVersionTest*>(owner.Get())) {
            test->Init(nullptr, owner->GetFirstParamID(), owner->GetIndex());
            break;
        }
    }
    window->SetRootControl(main);
    test->ResetTestResults();
    EXPECT_STREQ(test->FindChildByName(String("appVersionLabel"))->GetLabel().GetCString(), "Version 1.2.3");
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/VersionsTestView", 108));
    auto* verdict = dynamic_cast<LManualVerificationTestPanel*>(test->GetManualVerificationTest().Get());
    ASSERT_TRUE(verdict);
    // The panel inside works on the same first parameter as the view, so the operator's click is
    // directly the result of the versions test.
    EXPECT_EQ(verdict->GetFirstParamID(), test->GetFirstParamID());
    verdict->FindChildByName(String("failButton"))->Post(LNotification::Create("NID_LEFT_CLICK"));
    EXPECT_TRUE(DrainUntil([&] { return test->GetTestResult() == R::Failed; }));
    // The reset has to clear the verdict too, and not merely fill in the versions again.
    test->ResetTestResults();
    EXPECT_TRUE(DrainUntil([&] { return test->GetTestResult() == R::Untested; }));
}

TEST_F(SurfacePage, AStateWrittenFromAnotherThreadWhileTheSameParameterIsAppliedIsKept)
{
    Build({{"Test.RacingLabel",
            "racingButton",
            {{"MIDIIN_0", String("903C7F")}, {"MIDIIN_1", String("803C00")}}}});
    auto* racing = dynamic_cast<RacingLabel*>(labels[0].Get());
    ASSERT_TRUE(racing);
    // The first step writes Testing. When that change is drained, the label's override writes
    // Failed from a second thread, and only then does the base class apply Testing.
    Move({0x90, 0x3C, 0x7F});
    // Waits until the race has taken place. Before that the engine still holds Testing, and the
    // check below would be made too early.
    EXPECT_TRUE(DrainUntil([&] { return racing->raced.load(); }));
    ExpectState(labels[0], R::Failed);
}

} // namespace
