// The MIDI monitor: its log kept to the newest entries in arrival order,
// each entry's text, and the panel listening on the virtual peer's port.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/VirtualMidiPorts.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "UI/TestAppCommon/MidiMonitorPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;

// The hour and minute are fixed at 9 and 41, so only the second and the bytes tell entries apart:
// Entry(3, {0x92}) must later read as "09:41:03  : 92".
Variant Entry(int second, std::initializer_list<uint8_t> bytes)
{
    const std::vector<uint8_t> b(bytes);
    return MakeMidiMonitorEntry(9, 41, second, MidiMessage(b.data(), static_cast<uint32_t>(b.size())));
}

// Comparing logs as lists of formatted texts lets a failure print readable lines. A log without
// elements gives an empty list, which is what the cases with a maximum of zero or less expect.
std::vector<std::string> Texts(const Variant& log)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < log.GetElementCount(); ++i) {
        Variant e;
        log.GetElement(i, e);
        out.emplace_back(FormatMidiMonitorEntry(e).GetCString());
    }
    return out;
}

// Merging into an empty Variant with a maximum of 1000, far above the five entries used here,
// builds a starting log from which nothing has been dropped yet.
Variant Log(const std::vector<Variant>& entries)
{
    return MergeMidiMonitorLog(Variant(), entries.data(), static_cast<uint32_t>(entries.size()), 1000);
}

TEST(MidiMonitorLog, KeepsTheNewestEntriesInArrivalOrder)
{
    const std::vector<Variant> five = {Entry(1, {0x90}), Entry(2, {0x91}), Entry(3, {0x92}), Entry(4, {0x93}),
                                       Entry(5, {0x94})};
    // Each case splits the same five entries: the first oldCount form the existing log and the
    // next newCount arrive as new. Their sum must not exceed five, or the pointers below would run
    // past the vector.
    struct Case
    {
        const char* name;
        size_t oldCount;
        size_t newCount;
        int maximum;
        std::vector<std::string> expected;
    } cases[] = {
        {"five new into an empty log of 3",
         0,
         5,
         3,
         {"09:41:03  : 92", "09:41:04  : 93", "09:41:05  : 94"}},
        {"two old, two new, maximum 3",
         2,
         2,
         3,
         {"09:41:02  : 91", "09:41:03  : 92", "09:41:04  : 93"}},
        {"room for all",
         2,
         3,
         10,
         {"09:41:01  : 90", "09:41:02  : 91", "09:41:03  : 92", "09:41:04  : 93",
          "09:41:05  : 94"}},
        {"maximum 0", 2, 2, 0, {}},
        {"negative maximum", 2, 2, -5, {}},
    };
    for (const Case& c : cases) {
        const Variant old = Log(std::vector<Variant>(five.begin(), five.begin() + c.oldCount));
        // With two old, two new and a maximum of 3, entries 1 and 2 meet 3 and 4, and entry 1
        // falls out. The limit therefore counts old and new together and drops from the oldest
        // end.
        const Variant merged =
            MergeMidiMonitorLog(old, five.data() + c.oldCount, static_cast<uint32_t>(c.newCount), c.maximum);
        EXPECT_EQ(Texts(merged), c.expected) << c.name;
    }
}

TEST(MidiMonitorLog, EntryText)
{
    EXPECT_STREQ(FormatMidiMonitorEntry(Entry(7, {0x90, 0x3C, 0x7F})).GetCString(), "09:41:07  : 903C7F");
    // An entry without bytes keeps its time and separator, so only the hex part is empty.
    EXPECT_STREQ(FormatMidiMonitorEntry(Entry(7, {})).GetCString(), "09:41:07  : ");
    // Neither a list with too few elements nor a plain integer is an entry, and both must format
    // to an empty text instead of failing.
    Variant one;
    one.SetInt32(3);
    Variant single;
    single.SetList(&one, 1);
    EXPECT_STREQ(FormatMidiMonitorEntry(single).GetCString(), "");
    EXPECT_STREQ(FormatMidiMonitorEntry(one).GetCString(), "");
}

// The page under test gets its messages from the virtual ports, while Build makes the control tree
// and Play does the sending. Each test calls Build itself, because the panel's settings come from
// the string table passed there.
struct MonitorPage : testing::Test, qm25ta::VirtualMidiPorts
{
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper, so the macro is needed to end
        // SetUp too. "Fence" is no port of the tests themselves; Play uses it to learn that
        // delivery has caught up.
        ASSERT_NO_FATAL_FAILURE(OpenMidi({{"Surface", -1}, {"Wheel", -1}, {"Fence", -1}}, false));
        qm25ta::RegisterProgramControls();
    }
    void TearDown() override
    {
        // The controls are released before the ports close, and the notifications still queued are
        // processed before the factory is cleared. Factory and notification centre are shared by
        // the whole process, so what stays in them would reach the next test.
        panel = nullptr;
        main = nullptr;
        CloseMidi();
        GetDefaultNotificationCenter()->ProcessNotifications(true);
        LControlFactory::Get().Clear();
    }
    // The descriptors nest as main control, monitor, list box, each naming its parent in the last
    // argument. They must be complete before CreateInstance builds the controls from them.
    void Build(const LStringTable::Map& params)
    {
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto d = qm25ta::LooksDescriptor("TestApp.MidiMonitor", "midiMonitor", {}, 1, params, mainDescriptor);
        qm25ta::LooksDescriptor("Framework.ListBox", "listBox", {}, 1, {}, d);
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
        panel = FindMidiMonitorPanel(main, String("midiMonitor"));
        ASSERT_TRUE(panel);
    }
    // Sends on a port and returns once the delivery thread has handed it on.
    void Play(const char* port, const Bytes& bytes)
    {
        // The count has to be read before anything is sent, otherwise the fence message could
        // arrive first and the wait would never see it rise. The fence also makes silence
        // testable: after it, an unchanged pending count means the message was not taken, not that
        // it is late.
        const int before = fence->seen;
        midi->Inject(port, bytes); // false while nobody listens on it
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(qm25ta::WaitFor([&] { return fence->seen > before; }));
    }

    RCPtr<LControl> main;
    RCPtr<LMidiMonitorPanel> panel;
};

TEST_F(MonitorPage, ListensOnItsPortAndFollowsANewName)
{
    Build({{"MAX_NUM_OF_MESSAGES", String("-4")}, {"MIDI_INPUT_DEVICE_NAME_LINUX", String("Surface")}});
    EXPECT_EQ(panel->GetMaxNumOfMessages(), 0) << "a negative maximum keeps nothing";
    EXPECT_FALSE(panel->IsListenOnVisibility());
    Play("Surface", {0x90, 0x3C, 0x7F});
    EXPECT_EQ(panel->GetPendingCount(), 0) << "not listening yet";

    // The result tells a change from a repeat: 0 when the state was switched, 1 when the panel was
    // already listening. Stopping below follows the same rule.
    EXPECT_EQ(panel->SetListening(true), 0);
    EXPECT_EQ(panel->SetListening(true), 1);
    Play("Surface", {0x90, 0x3C, 0x7F});
    Play("Wheel", {0x80, 0x3C, 0x00});
    // One message is pending although the maximum is 0, so the maximum does not limit what waits
    // to be merged. The Wheel message is not counted because the panel listens on Surface.
    EXPECT_EQ(panel->GetPendingCount(), 1);

    // Holding a reference keeps the client alive, so its address can't be reused by a new one and
    // equal pointers really mean the same client.
    const RCPtr<LMidiClient> client = panel->GetMidiClient();
    EXPECT_EQ(panel->SetInputDeviceName(String("Surface")), 0);
    EXPECT_EQ(panel->GetMidiClient().Get(), client.Get()) << "the same name changes nothing";
    // Changing the port while listening must move the listening along with it. Of the next two
    // messages only the one from Wheel counts, which takes the pending count from 1 to 2.
    EXPECT_GE(panel->SetInputDeviceName(String("Wheel")), 0);
    EXPECT_TRUE(panel->IsListening());
    Play("Wheel", {0x80, 0x3C, 0x00});
    Play("Surface", {0x90, 0x3C, 0x7F});
    EXPECT_EQ(panel->GetPendingCount(), 2);

    EXPECT_EQ(panel->SetListening(false), 0);
    EXPECT_EQ(panel->SetListening(false), 1);
    Play("Wheel", {0x80, 0x3C, 0x00});
    // Stopping ends the intake but keeps what is already pending; only the idle processing below
    // empties it.
    EXPECT_EQ(panel->GetPendingCount(), 2);
    {
        // No main control or engine: the pending messages are dropped.
        qm25ta::AssertionRecorder assertions;
        panel->ProcessIdle();
    }
    EXPECT_EQ(panel->GetPendingCount(), 0);
}

TEST_F(MonitorPage, ListeningFollowsVisibilityWhenAsked)
{
    Build({{"MIDI_INPUT_DEVICE_NAME_LINUX", String("Surface")},
           {"AUTO_SET_LISTENING_ON_VISIBILITY_CHANGE", String("TRUE")}});
    // No maximum is given in the string table this time, so the default of 250 applies.
    EXPECT_EQ(panel->GetMaxNumOfMessages(), 250);
    EXPECT_TRUE(panel->IsListenOnVisibility());
    // SetListening is never called in this test; the condition changes alone switch the panel.
    // With 0x800 in the first argument it ends up not listening, with 0x800 in the second it
    // listens.
    panel->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0x800, 0, {})));
    EXPECT_FALSE(panel->IsListening());
    panel->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, 0x800, {})));
    EXPECT_TRUE(panel->IsListening());
    Play("Surface", {0xB0, 0x06, 0x01});
    EXPECT_EQ(panel->GetPendingCount(), 1);
    panel->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0x800, 0, {})));
    EXPECT_FALSE(panel->IsListening());
}

TEST_F(MonitorPage, MissingListBoxIsRefusedAndFindReportsMissingChildren)
{
    qm25ta::AssertionRecorder assertions;
    // A null parent yields a null panel and raises two separate assertions, so a caller has to
    // check the result before using it.
    EXPECT_FALSE(FindMidiMonitorPanel(RCPtr<LControl>(), String("midiMonitor")));
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiMonitorPanel", 446));
    EXPECT_TRUE(assertions.Has("UI/TestAppCommon/MidiMonitorPanel", 448));
}

} // namespace
