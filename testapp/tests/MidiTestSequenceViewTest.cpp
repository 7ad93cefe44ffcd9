// The front-panel test pages as a technician drives them: the device's
// table binds the skin's labels, the page takes the focus, the operator
// works the controls of a stand-in control surface, and each label walks its
// steps and lights its LED. Every status travels label -> main control ->
// root module engine -> parameter change -> label before a label shows it.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/ProgramControls.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/System/KeyCode.h"
#include "UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "UI/TestAppCommon/MidiTestSequenceView.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "UI/TestAppCommon/SwitchesTestDeviceSpecificInfo.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using qm25ta::StandInDevice;
using qm25ta::WaitFor;
using Bytes = AnsweringMidiDevices::Bytes;
using R = ITestModule::TestResult;

// Steps are flattened into one list, so the result shows the order of the messages but not where
// one step ends and the next begins.
std::vector<Bytes> Messages(const MidiInputTestBinding& b)
{
    std::vector<Bytes> out;
    for (int32_t s = 0; s < b.midiIn.GetCount(); ++s)
        for (int32_t m = 0; m < b.midiIn[s].GetCount(); ++m) {
            const MidiMessage& msg = b.midiIn[s][m];
            out.emplace_back(msg.GetBytes(), msg.GetBytes() + msg.GetCount());
        }
    return out;
}

// The first element names the group and the second the control in it, which is how Build reads the
// same path when it makes a skin.
std::vector<std::string> Path(const MidiInputTestBinding& b)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < b.controlPath.GetCount(); ++i)
        out.push_back(b.controlPath[i].GetCString());
    return out;
}

TEST(FrontPanelTables, RowsAreTheDevicesControlsInNameOrder)
{
    // The table is reused on purpose throughout this test: each fill has to replace the rows of
    // the one before, whatever kind they were.
    MidiInputTestBindings table;
    FillPotsTestBindings(table);
    FillSwitchesTestBindings(table);
    ASSERT_EQ(table.GetCount(), 40) << "the fill emptied the pots' rows first";
    FillSwitchesTestBindings(table);
    ASSERT_EQ(table.GetCount(), 40) << "a second fill gives the same table, not a doubled one";
    EXPECT_EQ(Path(table[0]), (std::vector<std::string>{"buttonGroup", "button01EjectMedia"}));
    EXPECT_EQ(Messages(table[0]), (std::vector<Bytes>{{0x90, 0x0F, 0x7F}, {0x80, 0x0F, 0x00}}));
    // Ordered by name, not by note.
    EXPECT_EQ(Path(table[27])[1], "button28SavedLoop");
    EXPECT_EQ(Messages(table[27])[0], (Bytes{0x90, 30, 0x7F}));
    EXPECT_EQ(Messages(table[28])[0], (Bytes{0x90, 28, 0x7F}));
    EXPECT_EQ(Messages(table[29])[0], (Bytes{0x90, 29, 0x7F}));
    EXPECT_EQ(Path(table[39])[1], "button40Pad08");
    // Switch rows carry no LED messages; a label gets those from its own string table, as kLeds
    // shows. An encoder step count of 0 leaves the label's default in place.
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        EXPECT_EQ(table[i].midiOut0.GetCount() + table[i].midiOut1.GetCount(), 0);
        EXPECT_EQ(table[i].encoderStepCount, 0);
    }

    FillPotsTestBindings(table);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(Messages(table[0]), (std::vector<Bytes>{{0xB0, 0x07}}));
    // Controllers 0x08 and 0x28 are 32 apart, which in MIDI pairs the coarse and the fine half of
    // one 14-bit value. The platter's 0x11 and 0x31 below form such a pair as well.
    EXPECT_EQ(Messages(table[1]), (std::vector<Bytes>{{0xB0, 0x08}, {0xB0, 0x28}}));
    FillEncodersTestBindings(table);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(Path(table[1]), (std::vector<std::string>{"encoderGroup", "encoder02AutoLoop"}));
    EXPECT_EQ(Messages(table[1]), (std::vector<Bytes>{{0xB0, 0x03}}));

    FillPlatterTestBindings(table);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(Messages(table[0]), (std::vector<Bytes>{{0xB0, 0x11}, {0xB0, 0x31}}));
    std::vector<Bytes> ignored;
    for (int32_t i = 0; i < table[0].ignorePrefixes.GetCount(); ++i) {
        const MidiMessage& m = table[0].ignorePrefixes[i];
        ignored.emplace_back(m.GetBytes(), m.GetBytes() + m.GetCount());
    }
    // Prefixes may differ in length: {0xB0, 0x36} covers one controller, while the single byte
    // 0xE0 covers every pitch bend message on the first channel.
    EXPECT_EQ(ignored, (std::vector<Bytes>{{0xB0, 0x36}, {0xB0, 0x37}, {0xE0}, {0x90}, {0x80}}));
    EXPECT_EQ(Messages(table[1]), (std::vector<Bytes>{{0x90, 0x28, 0x7F}, {0x80, 0x28, 0x00}}));
    EXPECT_EQ(table[1].ignorePrefixes.GetCount(), 2);
}

TEST(FrontPanelTables, SwitchRowsByKindAndPolarity)
{
    const StringArrayT path = UIUtils::MakeControlPath("g", "c");
    // Polarity 1 expects the Note On first and 0 the Note Off first. An unknown kind (3) is
    // treated as a note and an unknown polarity (2) like 0, each with an assertion. The channel
    // argument 1 shows in the status bytes, 0x91 instead of 0x90.
    struct Case
    {
        int32_t kind, polarity;
        std::vector<Bytes> expected;
        int assertionLine; // 0: none
    } cases[] = {
        {0, 1, {{0x91, 5, 0x7F}, {0x81, 5, 0x00}}, 0},  {0, 0, {{0x81, 5, 0x00}, {0x91, 5, 0x7F}}, 0},
        {1, 7, {{0xB1, 5, 0x7F}, {0xB1, 5, 0x00}}, 0}, // control change ignores the polarity
        {3, 1, {{0x91, 5, 0x7F}, {0x81, 5, 0x00}}, 37}, {0, 2, {{0x81, 5, 0x00}, {0x91, 5, 0x7F}}, 43},
    };
    for (const Case& c : cases) {
        qm25ta::AssertionRecorder assertions;
        const MidiInputTestBinding b = MakeSwitchBinding(path, c.kind, c.polarity, 1, 5);
        EXPECT_EQ(Messages(b), c.expected) << c.kind << "/" << c.polarity;
        EXPECT_EQ(assertions.Count(), c.assertionLine ? 1u : 0u);
        if (c.assertionLine) {
            EXPECT_TRUE(assertions.Has("Engine/SwitchesTestDeviceSpecificInfo", c.assertionLine));
        }
    }
}

TEST(ControlPaths, BuildAndWalk)
{
    {
        qm25ta::AssertionRecorder assertions;
        // Empty names are left out with an assertion, so four arguments give a path of two.
        const StringArrayT path = UIUtils::MakeControlPath("", "a", "", "b");
        ASSERT_EQ(path.GetCount(), 2);
        EXPECT_EQ(path[0], String("a"));
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/UIUtils", 17));
        // A null first part still leaves its separator behind, whereas an empty part in the middle
        // disappears together with its separator.
        EXPECT_EQ(UIUtils::JoinControlPath(nullptr, "a", "b"), String("/a/b"));
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/UIUtils", 50));
        EXPECT_EQ(UIUtils::JoinControlPath("a", "", "b"), String("a/b"));
    }
    auto root = LControlDescriptor::Create(String("Framework.Panel"), String("root"));
    auto group = LControlDescriptor::Create(String("Framework.Panel"), String("group"), root);
    // The returned descriptor is not kept, since naming the group as parent is what puts the leaf
    // into the tree.
    LControlDescriptor::Create(String("Framework.Panel"), String("leaf"), group);
    // The classes have to be registered before CreateInstance, which needs them to make the
    // children named in the descriptors.
    RegisterStandardControls([](const String& key, ControlCreator create) {
        return LControlFactory::Get().RegisterControlClass(key, std::move(create));
    });
    const RCPtr<LControl> top = LControl::CreateInstance<LPanel>(nullptr, root);
    ASSERT_TRUE(top);
    const RCPtr<LControl> leaf = UIUtils::FindChildControl(top, UIUtils::MakeControlPath("group", "leaf"));
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->GetName(), String("leaf"));
    EXPECT_FALSE(UIUtils::FindChildControl(top, UIUtils::MakeControlPath("leaf")))
        << "only direct children, level by level";
    EXPECT_FALSE(UIUtils::FindChildControl(top, StringArrayT()));
    EXPECT_EQ(UIUtils::FindControlByPath(top, String("group/leaf")), leaf);
    EXPECT_EQ(UIUtils::FindControlByPath(top, String("/group")), top) << "a leading separator ends the walk";
    // An empty text finds nothing, unlike the leading separator above, which still returns the
    // starting control.
    EXPECT_FALSE(UIUtils::FindControlByPath(top, String("")));
    EXPECT_FALSE(UIUtils::FindControlByPath(top, String("group/none")));
    // The factory is a single shared object, so the classes registered here are removed again
    // before other tests run.
    LControlFactory::Get().Clear();
}

// A page of one kind under a main control, its skin made from the device's
// own table (so its names are the ones the page looks for).
struct PageKind
{
    const char* pageClass;
    const char* groupClass;
    // Build calls the same fill function the page's device table comes from, so a renamed control
    // changes the skin and the expectation together.
    void (*fill)(MidiInputTestBindings&);
    std::vector<const char*> labelClasses; // per row, the last repeated
};

const PageKind kSwitches{"TestApp.UI.SwitchTestView",
                         "TestApp.HardwareControl.ButtonGroup",
                         &FillSwitchesTestBindings,
                         {"TestApp.HardwareControl.Button.Button"}};
// Row 0 becomes the platter label and row 1 the touch label. The other kinds name a single class,
// which serves all their rows.
const PageKind kPlatter{"TestApp.UI.PlatterTestView",
                        "TestApp.HardwareControl.PotGroup",
                        &FillPlatterTestBindings,
                        {"TestApp.HardwareControl.Platter", "TestApp.HardwareControl.Touch"}};
const PageKind kPots{"TestApp.UI.PotTestView",
                     "TestApp.HardwareControl.PotGroup",
                     &FillPotsTestBindings,
                     {"TestApp.HardwareControl.Pot"}};
const PageKind kEncoders{"TestApp.UI.EncoderView",
                         "TestApp.HardwareControl.EncoderGroup",
                         &FillEncodersTestBindings,
                         {"TestApp.HardwareControl.Encoder"}};

class MidiPage : public testing::Test, public qm25ta::StandInEngine
{
protected:
    void SetUp() override
    {
        // The engine is opened first, and a failure there must end SetUp, since what follows would
        // otherwise run without it.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());

        // The control surface answers the identity inquiry as function 0.
        surface =
            std::make_shared<AnsweringMidiDevices>(std::vector<AnsweringMidiDevices::Pair>{{"Surface", 0}});
        SetMidiDeviceAccess(surface);
        manager = LMidiManager::Create();
        manager->SetProbePause(1);
        // The source returns the member as it is at the time of the call and holds a pointer to
        // this fixture. It must therefore be taken back in TearDown before the fixture goes.
        SetMidiManagerSource([this] { return manager; });
        // Detection sends the identity inquiry and assigns the surface to function 0. The check
        // below stops the test here if that did not work, as no page would receive anything.
        manager->DetectRequiredPorts();
        ASSERT_STREQ(GetMidiInputPortName(0, 0).GetCString(), "Surface");

        qm25ta::RegisterProgramControls();
    }
    void TearDown() override
    {
        // The listening client is closed before its receiver is released. Settle may never have
        // run, in which case there is no probe.
        if (probe)
            probe->Close();
        probe = nullptr;
        probeReceiver = nullptr;
        page = nullptr;
        // The window lets go of its root control before both are released.
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        // Notifications are processed while manager and engine still exist. The second drain,
        // after the engine has closed, clears what is queued by then, so the next test starts with
        // an empty queue.
        Drain();
        SetMidiManagerSource(nullptr);
        // Distribution is stopped while the manager is still held, so no message is on its way
        // through the comm object when the reference is dropped.
        if (manager)
            if (auto* comm = dynamic_cast<LMidiComm*>(manager->GetCommInterface().Get()))
                comm->StopDistribution();
        manager = nullptr;
        SetMidiDeviceAccess(nullptr);
        CloseEngine();
        Drain();
        LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }

    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    // Statuses travel by notifications that are processed when the test drains them. Sleeping
    // alone would never bring a change, so every try drains first and then looks.
    static bool DrainUntil(const std::function<bool()>& done)
    {
        return WaitFor([&] {
            Drain();
            return done();
        });
    }

    // omit leaves one control out of the skin; strings gives a label its
    // own string table (its LED messages, extra expected input).
    void Build(const PageKind& kind, const std::string& omit = "",
               const std::map<std::string, LStringTable::Map>& strings = {})
    {
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        // First, so that the window's first focus goes there, not to the page.
        qm25ta::LooksDescriptor("Framework.Button", "elsewhere", {}, 1, {}, mainDescriptor);
        // A hardware label of another view, bound to no page, ahead of the page.
        qm25ta::LooksDescriptor("TestApp.HardwareControl.Button.Button", "looseLabel", {}, 4, {},
                                mainDescriptor);
        auto pageDescriptor =
            LControlDescriptor::Create(String(kind.pageClass), String("page"), mainDescriptor);
        auto monitor =
            qm25ta::LooksDescriptor("TestApp.MidiMonitor", "midiMonitor", {}, 1, {}, pageDescriptor);
        qm25ta::LooksDescriptor("Framework.ListBox", "listBox", {}, 1, {}, monitor);
        MidiInputTestBindings table;
        // The skin is built from the same table the page binds against. The control names
        // therefore match without being listed a second time here.
        kind.fill(table);
        RCPtr<LControlDescriptor> group;
        for (int32_t i = 0; i < table.GetCount(); ++i) {
            const std::string groupName = table[i].controlPath[0].GetCString();
            const std::string name = table[i].controlPath[1].GetCString();
            // One group serves all rows and takes its name from the first, so a table must keep
            // its controls in a single group. It is made before the omitted control is skipped and
            // so exists even when that is the first row.
            if (!group)
                group =
                    qm25ta::LooksDescriptor(kind.groupClass, groupName.c_str(), {}, 1, {}, pageDescriptor);
            if (name == omit)
                continue;
            // The row number picks the class and stops at the last one: a switch page uses class 0
            // for all 40 rows, the platter page class 0 and then class 1.
            const size_t c = std::min(static_cast<size_t>(i), kind.labelClasses.size() - 1);
            // Four looks are needed because the look index shows the status: 0 untested, 1 failed,
            // 2 passed and 3 testing.
            qm25ta::LooksDescriptor(kind.labelClasses[c], name.c_str(), {}, 4, {}, group);
            const auto it = strings.find(name);
            // The table is registered under the group class and control name joined by a bar, and
            // before the controls are created below.
            if (it != strings.end())
                LControlFactory::Get().RegisterStringTable(
                    String((std::string(kind.groupClass) + "|" + name).c_str()),
                    LStringTable::Create(it->second));
        }
        window = LRootWindow::Create();
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        window->SetRootControl(main);
        // A missing page, or one of another class, gives null here, which is why the tests check
        // page right after Build.
        page = RCPtr<LMidiTestSequenceViewBase>(
            dynamic_cast<LMidiTestSequenceViewBase*>(main->FindChildByName(String("page")).Get()));
    }

    // The index counts the labels that were bound, not the rows of the table. When a control is
    // missing, those after it move up by one.
    RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> Label(int32_t i) { return page->GetTestLabel(i); }
    // Reads the status from the engine and not from the label, so a test can tell whether a result
    // was really stored there.
    int8_t Param(int32_t id)
    {
        Variant v;
        engine->GetDeviceParamValue(ParamDescriptor(id, Variant()), v);
        return v.ToInt8();
    }
    // What the surface was sent since the last call, identity inquiries left out.
    std::vector<Bytes> Sent()
    {
        // Each call returns only what was sent since the call before, so checking also resets the
        // list. Everything that starts with 0xF0 is left out, which removes the identity inquiries
        // along with any other SysEx.
        std::vector<Bytes> out;
        const auto all = surface->Sent();
        for (size_t i = mSentSeen; i < all.size(); ++i)
            if (!all[i].second.empty() && all[i].second[0] != 0xF0)
                out.push_back(all[i].second);
        mSentSeen = all.size();
        return out;
    }
    // The operator works a control: its message reaches the labels through
    // the surface's input thread, the comm's delivery and the page's filter.
    void Play(const Bytes& message) { surface->Inject("Surface", message); }
    // Until everything played so far has reached the labels: the comm hands
    // messages out one by one on one thread, so once a clock message played
    // after them has reached a listener of our own, they all have.
    void Settle()
    {
        // The probe is opened on the first call and stays open for later ones until TearDown
        // closes it. It listens on the same input port as the page.
        if (!probe) {
            probeReceiver = RCPtr<ClockCounter>(new ClockCounter);
            probe = LMidiClient::CreateForPorts(String("Surface"), String(),
                                                RCPtr<LMidiClientCallbackReceiver>(probeReceiver.Get()));
            ASSERT_EQ(probe->Open(), 0);
        }
        // The count is taken before the clock message is played; taken afterwards, it might
        // already include it and the wait would fail.
        const int before = probeReceiver->clocks.load();
        Play({0xF8});
        ASSERT_TRUE(WaitFor([&] { return probeReceiver->clocks.load() > before; }));
        // Reaching the labels is not the end of the route: the statuses they report are still
        // queued as notifications until they are drained.
        Drain();
    }
    struct ClockCounter : LMidiClientCallbackReceiver
    {
        void OnMidiMessage(const MidiMessage& message, uint32_t) override
        {
            // The probe hears the test's own notes and controllers too, so it counts nothing but
            // the single clock byte.
            if (message.GetCount() == 1 && message.GetBytes()[0] == 0xF8)
                ++clocks;
        }
        // Increased from the delivery thread while the test's thread reads it, hence atomic.
        std::atomic<int> clocks{0};
    };
    // Made for use inside DrainUntil: a look that is not there yet gives false, and the next try
    // asks again.
    bool ShowsLooks(const std::vector<std::pair<int32_t, int>>& expected)
    {
        for (const auto& [index, look] : expected)
            if (Label(index)->GetActiveLookIndex() != look)
                return false;
        return true;
    }
    void FocusPage()
    {
        page->SetFocus(true);
        // The focus may settle on the page itself or on a control inside it, and the page counts
        // as focused either way.
        ASSERT_TRUE(page->HasFocus() || page->ContainsFocus());
    }
    void FocusElsewhere()
    {
        main->FindChildByName(String("elsewhere"))->SetFocus(true);
        ASSERT_FALSE(page->HasFocus() || page->ContainsFocus());
    }

    std::shared_ptr<AnsweringMidiDevices> surface;
    RCPtr<LMidiManager> manager;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> main;
    RCPtr<LMidiTestSequenceViewBase> page;
    RCPtr<ClockCounter> probeReceiver;
    RCPtr<LMidiClient> probe;
    // Index in the surface's record of the first message Sent has not yet looked at.
    size_t mSentSeen = 0;
};

// The same Note On lights the LED with velocity 0x7F and darkens it with 0. Notes 0x0F and 0x0E
// belong to the first two buttons.
const Bytes kLedOff1 = {0x90, 0x0F, 0x00}, kLedOn1 = {0x90, 0x0F, 0x7F};
const Bytes kLedOff2 = {0x90, 0x0E, 0x00}, kLedOn2 = {0x90, 0x0E, 0x7F};
// MIDIOUT_0 is what an untested label sends and MIDIOUT_1 what a passed one sends. The other 38
// labels have neither and stay silent.
const std::map<std::string, LStringTable::Map> kLeds = {
    {"button01EjectMedia", {{"MIDIOUT_0", String("900F00")}, {"MIDIOUT_1", String("900F7F")}}},
    {"button02View", {{"MIDIOUT_0", String("900E00")}, {"MIDIOUT_1", String("900E7F")}}},
};

TEST_F(MidiPage, TheSwitchPageBindsItsFortyLabelsAndAllowsOnlyWhatTheyExpect)
{
    // The recorder has to exist before Build, because the two assertions that must not occur would
    // be raised while the page binds its labels.
    qm25ta::AssertionRecorder assertions;
    Build(kSwitches);
    ASSERT_TRUE(page);
    EXPECT_FALSE(assertions.Has("UI/TestAppCommon/MidiTestModuleView", 132));
    EXPECT_FALSE(assertions.Has("UI/TestAppCommon/MidiTestModuleView", 173));
    ASSERT_EQ(page->GetTestLabelCount(), 40);
    EXPECT_EQ(page->GetFirstTestLabel()->GetName(), String("button01EjectMedia"));
    EXPECT_EQ(Label(39)->GetName(), String("button40Pad08"));
    auto* module = dynamic_cast<ISwitchesTest*>(page.Get());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetMidiCommunicatingTestModule(39).Get(),
              static_cast<IMidiCommunicatingTestModule*>(Label(39).Get()));
    // The index just past the last label returns null.
    EXPECT_FALSE(module->GetMidiCommunicatingTestModule(40));
    EXPECT_EQ(static_cast<LParameterizedModule*>(module->GetMidiMonitor().Get()),
              static_cast<LParameterizedModule*>(page->GetMidiMonitorPanel().Get()));
    // Numbered by the module tree: label i holds the page's parameter i.
    EXPECT_EQ(Label(0)->GetFirstParamID(), page->GetMidiMonitorPanel()->GetFirstParamID() - 40);
    EXPECT_EQ(Label(5)->GetFirstParamID(), Label(0)->GetFirstParamID() + 5);
    Array<MidiMessage> steps;
    // A button has two steps, 0 for the press and 1 for the release, so asking for step 2 fails.
    ASSERT_EQ(Label(0)->GetMidiInMessages(1, steps), 0);
    EXPECT_EQ(Label(0)->GetMidiInStepCount(), 2);
    EXPECT_EQ(Label(0)->GetMidiInMessages(2, steps), QF_E_FAIL);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_FALSE(Label(i)->IsMidiInputEnabled()) << "input is off until the page has the focus";

    const RCPtr<LMidiFilterByDenyAllowPrefixLists>& filter = page->GetMidiInputFilter();
    // The filter compares the status byte and the note but not the velocity, so 0x40 passes where
    // the table says 0x7F. A lone 0x90 is too short to match a note and is refused.
    struct Case
    {
        Bytes message;
        bool passes;
    } cases[] = {
        {{0x90, 0x0F, 0x7F}, true},  {{0x90, 0x0F, 0x40}, true},  // any velocity of an expected note
        {{0x80, 0x27, 0x00}, true},  {{0x90, 0x28, 0x7F}, false}, // note 40 is the platter's
        {{0x91, 0x0F, 0x7F}, false},                              // channel 2
        {{0xB0, 0x07, 0x10}, false}, {{0x90}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->Accept(c.message.data(), static_cast<uint32_t>(c.message.size())), c.passes)
            << int(c.message[0]) << " " << (c.message.size() > 1 ? int(c.message[1]) : -1);
}

TEST_F(MidiPage, PressingAndReleasingAButtonPassesItAndLightsItsLed)
{
    Build(kSwitches, "", kLeds);
    ASSERT_TRUE(page);
    const int32_t first = Label(0)->GetFirstParamID();
    Play({0x90, 0x0F, 0x7F});
    // Waiting for a look is no use when nothing is meant to change. Settle proves the message had
    // its chance before the parameter is found untouched.
    Settle();
    EXPECT_EQ(Param(first), R::Untested) << "no page focus, no input";

    FocusPage();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLedOff1, kLedOff2})) << "untested labels show their LED off";
    EXPECT_TRUE(page->GetMidiMonitorPanel()->IsListening());
    EXPECT_TRUE(Label(0)->IsMidiInputEnabled());

    // The press completes step 0 and the label shows testing; the release completes the last step
    // and it shows passed.
    Play({0x90, 0x0F, 0x7F});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{0, 3}}); })) << "testing";
    EXPECT_EQ(Param(first), R::Testing);
    Play({0x80, 0x0F, 0x00});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{0, 2}}); })) << "passed";
    EXPECT_EQ(Param(first), R::Passed);
    EXPECT_EQ(main->FindChildByName(String("looseLabel"))->GetActiveLookIndex(), 0)
        << "a label of no page owns no parameter";
    // One message in all: starting the test sends nothing, and only passing lights the LED.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLedOn1}));
    EXPECT_EQ(page->GetTestResult(), R::Untested) << "39 controls are still to go";

    // While one button is held, another's press fails it; a Note On of
    // velocity 0 counts as the release.
    Play({0x90, 0x0E, 0x7F});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{1, 3}}); }));
    Play({0x90, 0x0D, 0x7F});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{1, 1}, {2, 3}}); }));
    // The table expects {0x80, 0x0D, 0x00}; the Note On of velocity 0 is accepted in its place.
    Play({0x90, 0x0D, 0x00});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{2, 2}}); }));
    EXPECT_EQ(Param(first + 1), R::Failed);
    EXPECT_EQ(Param(first), R::Passed) << "a finished label ignores later messages";
    EXPECT_TRUE(Sent().empty()) << "neither a failed label nor one without LED messages sends";

    // Leaving the page turns every LED off and input with it.
    FocusElsewhere();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLedOff1, kLedOff2}));
    EXPECT_FALSE(page->GetMidiMonitorPanel()->IsListening());
    // This is the press of the fourth button, untested until now, so a label that still took input
    // would show it.
    Play({0x90, 0x0C, 0x7F});
    Settle();
    EXPECT_EQ(Param(first + 3), R::Untested);

    // Back on the page the passed LED lights again, the failed one stays dark.
    FocusPage();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLedOn1}));

    // A reset starts the control anew from its first step.
    Label(0)->ResetTestResults();
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{0, 0}}); }));
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLedOff1})) << "untested again: its LED off";
    // The press is accepted as step 0 once more. Had the label kept its old position, it would not
    // go back to testing.
    Play({0x90, 0x0F, 0x7F});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{0, 3}}); }));
}

TEST_F(MidiPage, AMissingControlIsSkippedAndTheOthersStillWork)
{
    qm25ta::AssertionRecorder assertions;
    Build(kSwitches, "button05Layer");
    ASSERT_TRUE(page);
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiTestModuleView", 132));
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiTestModuleView", 173));
    ASSERT_EQ(page->GetTestLabelCount(), 39);
    // The label after the gap takes over its index, so index 4 is now the sixth button, which
    // answers to note 0x10.
    EXPECT_EQ(Label(4)->GetName(), String("button06Back"));
    FocusPage();
    // Both messages are played without waiting between them. The testing look may go by unseen, so
    // only the final passed look is checked.
    Play({0x90, 0x10, 0x7F});
    Play({0x80, 0x10, 0x00});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{4, 2}}); }));
}

TEST_F(MidiPage, ThePlatterTouchIgnoresThePlattersOtherMessagesWhileTested)
{
    Build(kPlatter);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetTestLabelCount(), 2);
    EXPECT_TRUE(dynamic_cast<LAbsoluteControllerTestMultiLookLabel*>(Label(0).Get()));
    FocusPage();
    // The touch is a switch with press and release, and it is now waiting for its release.
    Play({0x90, 0x28, 0x7F});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{1, 3}}); }));
    EXPECT_EQ(Label(0)->GetActiveLookIndex(), 0) << "the rotation label ignores the touch's notes";
    // On the switch page a foreign message at this point fails the label. Here the touch row's
    // ignore prefixes keep the turning platter from doing so, and the same messages start the
    // rotation label.
    Play({0xB0, 0x11, 0x05}); // the platter turns under the finger
    Play({0xB0, 0x31, 0x40});
    Play({0x80, 0x28, 0x00});
    ASSERT_TRUE(DrainUntil([&] { return ShowsLooks({{1, 2}}); })) << "controller messages were ignored";
    EXPECT_EQ(Label(0)->GetActiveLookIndex(), 3) << "the turn starts the rotation's own test";
}

TEST_F(MidiPage, TheEncoderPageSetsItsLabelsFromTheTable)
{
    Build(kEncoders);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetTestLabelCount(), 2);
    auto* encoder = dynamic_cast<LEncoderTestMultiLookLabel*>(Label(1).Get());
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->GetStepCount(), 20) << "the table's 0 keeps the default";
    const Bytes cc = {0xB0, 0x03, 0x01}, note = {0x90, 0x03, 0x7F};
    // The page lets through the controller its encoder uses, but not a note with the same number.
    EXPECT_TRUE(page->GetMidiInputFilter()->Accept(cc.data(), 3));
    EXPECT_FALSE(page->GetMidiInputFilter()->Accept(note.data(), 3));
}

TEST_F(MidiPage, AOneByteExpectationAllowsEveryMessage)
{
    // The skin adds a one-byte expectation to the first step of the first pot. It joins the
    // table's {0xB0, 0x07} and does not replace it, so step 0 then holds two messages.
    Build(kPots, "", {{"pot01StopTime", {{"MIDIIN_0", String("E0")}}}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetTestLabelCount(), 2);
    Array<MidiMessage> step0;
    ASSERT_EQ(Label(0)->GetMidiInMessages(0, step0), 0);
    EXPECT_EQ(step0.GetCount(), 2) << "the table's and the skin's expectation";
    const Bytes note = {0x90, 0x03, 0x7F};
    EXPECT_TRUE(page->GetMidiInputFilter()->Accept(note.data(), 3)) << "an empty prefix allows every message";
}

TEST_F(MidiPage, OnTheSwitchPageTabGoesUpAsCtrlTabWhileCtrlTabAndEnterStop)
{
    Build(kSwitches);
    ASSERT_TRUE(page);
    const KeyCode tab = KeyCode::FromVirtualKey(kVKeyTab, 0);
    const KeyCode ctrlTab = KeyCode::FromVirtualKey(kVKeyTab, kModifierCtrl);
    const KeyCode enter = KeyCode::FromVirtualKey(13, 0);
    const KeyCode letter = KeyCode::FromCharacter('a', 0);

    // The parameter is kept in a variable because ProcessKey rewrites the key inside it, and the
    // test reads it afterwards. A result of 1 means the key goes on, 0 that it stops at the page.
    RCPtr<LKeyParam> key = LKeyParam::Create(tab, true);
    EXPECT_EQ(page->ProcessKey(key), 1) << "passed on";
    EXPECT_EQ(key->key, ctrlTab);
    for (const KeyCode& stopped : {ctrlTab, enter})
        EXPECT_EQ(page->ProcessKey(LKeyParam::Create(stopped, true)), 0);
    EXPECT_EQ(page->ProcessKey(LKeyParam::Create(letter, true)), 1);

    // Typed on the page, the Tab goes up to the main control as Ctrl+Tab.
    key = LKeyParam::Create(tab, true);
    page->OnKey(key);
    EXPECT_EQ(key->key, ctrlTab);
    // Checked with ASSERT because front() on an empty path is undefined.
    ASSERT_FALSE(key->path.empty());
    EXPECT_EQ(key->path.front().Get(), static_cast<LControl*>(page.Get())) << "the page passed it on";
    key = nullptr; // its path holds the controls
}

TEST_F(MidiPage, TheOtherPagesLeaveATabAlone)
{
    Build(kPots);
    ASSERT_TRUE(page);
    const KeyCode tab = KeyCode::FromVirtualKey(kVKeyTab, 0);
    RCPtr<LKeyParam> key = LKeyParam::Create(tab, true);
    // Only the key is of interest here: unlike the switch page, the pot page must not rewrite it.
    page->ProcessKey(key);
    EXPECT_EQ(key->key, tab);
}

} // namespace
