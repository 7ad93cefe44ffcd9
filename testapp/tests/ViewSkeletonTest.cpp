// The views' side of the parameter tree: the main control at its root, the
// device view with its three test groups, the pages below them; values from
// the device reach the page that owns their ID, the pages' writes reach the
// device, and the device view's reset button and start-up keys.

#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/ProgramControls.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TextCount.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "UI/DeviceTestsView.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "UI/SystemTestsView.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "UI/TestAppCommon/SerialTestView.h"
#include "UI/UITestsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace QF;
using R = ITestModule::TestResult;

// What every stub page records, whatever its interface.
struct StubState
{
    // The virtual destructor also makes this type polymorphic, so a test can cast from a control
    // to StubState without knowing which page interface the stub was built for.
    virtual ~StubState() = default;
    // Parameter ID and whether the value came from the device, in order of arrival.
    std::vector<std::pair<int32_t, bool>> received;
    // Runs inside the call, while the main control applies the value.
    std::function<void(const ParamDescriptor&, const Variant&)> whileApplying;
    // Set by hand in the tests. Changing it informs nobody; the views learn of it when they next
    // ask, or after PostTestResult.
    R result = R::Untested;
    int resets = 0;
    int failedResets = 0;
};

// A test page of any group: it owns the IDs its group gives it and records
// what reaches it; a hook runs inside the call, as a page that writes while
// it shows a value would.
template <class I> class StubPage : public LTestModuleView, public I, public StubState
{
public:
    using LTestModuleView::LTestModuleView;
    using LTestModuleView::SetValue;

    // Claims whatever ID it is asked about. Finding the right page therefore depends wholly on the
    // ranges kept by the views above it.
    RCPtr<LParameterizedModule> FindModule(int32_t) override { return RCPtr<LParameterizedModule>(this); }
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override
    {
        // Recorded before the hook runs, so the value is on the list even when the hook writes
        // back to the main control from inside this call.
        received.push_back({descriptor.ParamID, fromDevice});
        if (whileApplying)
            whileApplying(descriptor, value);
        return 0;
    }
    R GetTestResult() override { return result; }
    void ResetTestResults() override { ++resets; }
    void ResetFailedSubtests() override { ++failedResets; }

    // Whichever of these the page interface declares, the page has none.
    RCPtr<IMidiCommunicatingTestModule> GetMidiCommunicatingTestModule(int32_t) { return nullptr; }
    // These carry no override, because a given page interface declares some of them or none. Where
    // it does, the matching signature fills the pure virtual and the template can be instantiated.
    RCPtr<IMidiMonitor> GetMidiMonitor() { return nullptr; }
    RCPtr<IManualVerificationTest> GetManualVerificationTest() { return nullptr; }
    RCPtr<IFollowFingerTest> GetFollowFingerTest() { return nullptr; }
    RCPtr<IMatchFingerTest> GetMatchFingerTest() { return nullptr; }
    RCPtr<IAudioOutTestConfiguration> GetAudioOutTestConfiguration(int32_t) { return nullptr; }
};

// One row of the table below. The ranges join without a gap: 0 + 41 = 41, 41 + 3 = 44, and so on
// to 93 + 3 = 96 IDs. A changed count moves all offsets after it, and with them the numbers
// written out in the tests.
struct PageSpec
{
    // Also the name of the group's tab page, by which Make sorts the rows and Page finds the
    // control.
    const char* group;
    const char* name;
    // Must equal a key registered in SetUp, since the factory builds the page from this class
    // name.
    const char* stubClass;
    int32_t deviceOffset; // from the device's first ID
    int32_t count;
};

// Every page of the three groups, with its place among the device's IDs.
const PageSpec kPages[] = {
    {"ui", "switchTest", "Stub.Switches", 0, 41},
    {"ui", "encoderTest", "Stub.Encoders", 41, 3},
    {"ui", "potTest", "Stub.Pots", 44, 3},
    {"ui", "ledTest", "Stub.LED", 47, 2},
    {"ui", "displayTest", "Stub.Display", 49, 1},
    {"ui", "ctpTest", "Stub.CTP", 50, 2},
    {"ui", "platterTest", "Stub.Platter", 52, 3},
    {"ui", "wheelDisplayTest", "Stub.WheelDisplay", 55, 1},
    {"device", "ioTest", "Stub.IO", 56, 9},
    {"device", "remoteStartTest", "Stub.RemoteControl", 65, 6},
    {"device", "mediaTest", "Stub.Media", 71, 11},
    {"device", "audioOutTest", "Stub.AudioOut", 82, 2},
    {"system", "memoryTest", "Stub.Memory", 84, 5},
    {"system", "rtcTest", "Stub.RTC", 89, 1},
    {"system", "supercapTest", "Stub.SuperCap", 90, 1},
    {"system", "versionTest", "Stub.Version", 91, 1},
    {"system", "macTest", "Stub.MAC", 92, 1},
    {"system", "serialTest", "Stub.Serial", 93, 3},
};

template <class I> void RegisterStub(const char* key)
{
    // Ties the key to a function that creates this kind of stub. It has to happen before Make,
    // which has the whole tree built from class names.
    LControlFactory::Get().RegisterControlClass(String(key), &LControl::CreateInstance<StubPage<I>>);
}

// A tab control under parent with the given (class, name) pages; the page
// descriptors in order.
std::vector<RCPtr<LControlDescriptor>> AddTabs(const RCPtr<LControlDescriptor>& parent,
                                               const std::vector<std::pair<std::string, std::string>>& pages)
{
    auto tabs =
        LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl"), String("tabControl"), parent);
    auto buttons = LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl.ButtonHolder"),
                                              String("buttonHolder"), tabs);
    auto holder = LControlDescriptor::Create(String("TestApp.DiagnosticPage.TabControl.PageHolder"),
                                             String("pageHolder"), tabs);
    std::vector<RCPtr<LControlDescriptor>> made;
    for (const auto& [classKey, name] : pages) {
        // The button gets the same name as its page. That shared name is what selecting a tab,
        // finding a page and finding a button go by.
        qm25ta::LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", name.c_str(), {}, 9,
                                {{"NUMBER_OF_STATES", String("9")}}, buttons);
        made.push_back(LControlDescriptor::Create(String(classKey.c_str()), String(name.c_str()), holder));
    }
    // Callers rely on this order: Make takes the groups by index and the serial page as the last
    // element.
    return made;
}

class ViewSkeleton : public testing::Test, public qm25ta::StandInEngine
{
protected:
    void SetUp() override
    {
        // A fatal failure inside OpenEngine would return from that function alone. The wrapper
        // ends SetUp as well, so the next lines do not run without an engine.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());
        qm25ta::RegisterProgramControls();
        RegisterStub<ISwitchesTest>("Stub.Switches");
        RegisterStub<IEncodersTest>("Stub.Encoders");
        RegisterStub<IPotsTest>("Stub.Pots");
        RegisterStub<ILEDTest>("Stub.LED");
        RegisterStub<IDisplayTest>("Stub.Display");
        RegisterStub<ICTPTest>("Stub.CTP");
        RegisterStub<IPlatterTest>("Stub.Platter");
        RegisterStub<IWheelDisplayTest>("Stub.WheelDisplay");
        RegisterStub<IIOTests>("Stub.IO");
        RegisterStub<IRemoteControlTest>("Stub.RemoteControl");
        RegisterStub<IMediaTests>("Stub.Media");
        RegisterStub<IAudioOutTest>("Stub.AudioOut");
        RegisterStub<IMemoryTest>("Stub.Memory");
        RegisterStub<IRTCTest>("Stub.RTC");
        RegisterStub<ISuperCapTest>("Stub.SuperCap");
        RegisterStub<IVersionTest>("Stub.Version");
        RegisterStub<IMACTest>("Stub.MAC");
        RegisterStub<ISerialTest>("Stub.Serial");
        // Known once the engine is open. The tests write IDs as f plus an offset from the page
        // table.
        f = engine->GetFirstParamId();
    }
    void TearDown() override
    {
        // Gives up the fixture's hold on the main control while the engine is still open and the
        // control classes are still registered.
        main = nullptr;
        CloseEngine();
        // Clears out notifications left from closing the engine, so they do not reach the next
        // test.
        Drain();
        LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }
    // Delivers what waits in the default notification center, so a test sees the effect on its
    // next line.
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }

    // The skin of the main control with its device view, its three groups
    // and every page but the named ones.
    void Make(const std::vector<std::string>& without = {}, bool realSerialPage = false)
    {
        // The descriptors come first, as one tree. The controls are then made in a single call
        // from its root, so later changes to a descriptor would come too late.
        auto d = LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto view = LControlDescriptor::Create(String("TestApp.DeviceView"), String("viewDevice"), d);
        // The order is used below: "diagnostic" is at index 0, and the three test groups follow at
        // 1 to 3.
        const auto groups = AddTabs(view, {{"TestApp.HardwareControl.ButtonGroup", "diagnostic"},
                                           {"TestApp.UITestPage", "ui"},
                                           {"TestApp.DeviceTestPage", "device"},
                                           {"TestApp.SystemTestPage", "system"}});
        qm25ta::LooksDescriptor("TestApp.MultiStateButton.TestAppStatusButton", "resetButton", {}, 1, {},
                                view);
        const char* names[] = {"ui", "device", "system"};
        for (int g = 0; g < 3; ++g) {
            std::vector<std::pair<std::string, std::string>> pages;
            for (const PageSpec& page : kPages)
                if (std::string(page.group) == names[g] &&
                    std::find(without.begin(), without.end(), page.name) == without.end())
                    pages.emplace_back(page.stubClass, page.name);
            // The + 1 steps over "diagnostic", which gets no test pages.
            const auto made = AddTabs(groups[static_cast<size_t>(g + 1)], pages);
            // Group 2 is "system", and its last row in the page table is the serial test, so
            // made.back() is that page as long as the caller has not left it out.
            if (realSerialPage && g == 2)
                AddSerialPage(made.back());
        }
        LControlDescriptor::Create(String("TestApp.ShutdownPanel"), String("shutdownPanel"), d);
        // The factory returns a general control. The cast gives null for another class, which the
        // check below catches.
        main = RCPtr<LMainControl>(
            dynamic_cast<LMainControl*>(LControlFactory::Get().CreateChildControl(d, nullptr).Get()));
        ASSERT_TRUE(main);
        deviceView = main->GetDeviceView();
        ASSERT_TRUE(deviceView);
    }
    // The system group's serial test as the skin has it: the page itself
    // with the children it shows the scan invitation in.
    static void AddSerialPage(const RCPtr<LControlDescriptor>& page)
    {
        // Changing the class name before the controls are made is what brings in the real view in
        // place of the stub. The page keeps its name and its place among the IDs.
        page->mClassName = String("TestApp.System.SerialTestView");
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, page);
        qm25ta::LooksDescriptor("Framework.TextBox", "serialNumberInputTextBox", {0, 0, true, 0, 0, 300, 40},
                                1, {}, page);
        qm25ta::LooksDescriptor("Framework.Button", "programmSerialButton", {}, 1, {}, page);
        for (const char* name : {"midiDeviceSerialTestStatusLabel", "bootloaderSerialTestStatusLabel"})
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, page);
        // The two texts differ, so the label alone tells a test whether the page is inviting the
        // scan. The key is the page's class name and the label's name, joined by a bar.
        LControlFactory::Get().RegisterStringTable(
            String("TestApp.System.SerialTestView|instructionsLabel"),
            LStringTable::Create({{"LABEL", String("Finish the other tests first")},
                                  {"LABEL_READY_FOR_SERIAL_SCAN", String("Scan the serial number")}}));
    }
    RCPtr<LTabControlTestModuleView> Group(const char* name)
    {
        // Gives a null pointer when the page is not a tab control of tests, so the callers pass
        // group names only.
        return RCPtr<LTabControlTestModuleView>(dynamic_cast<LTabControlTestModuleView*>(
            deviceView->EnsureTabControl()->GetPage(String(name)).Get()));
    }
    LControl* Page(const char* group, const char* name)
    {
        // A bare pointer into the control tree. It is good for as long as the main control holds
        // that tree.
        return Group(group)->EnsureTabControl()->GetPage(String(name)).Get();
    }
    template <class I> StubPage<I>* Stub(const char* group, const char* name)
    {
        // Null when the page is not a stub for this interface, as for the serial page after Make
        // was told to use the real one.
        return dynamic_cast<StubPage<I>*>(Page(group, name));
    }
    void Post(const RCPtr<LRefCountedObject>& payload)
    {
        // Posting and draining belong together: the caller can check the pages right after this
        // returns.
        GetDefaultNotificationCenter()->Post(kNID_PARAM_MODULE_STATE_CHANGE, payload);
        Drain();
    }
    // Plays a value arriving from the device. The key is the descriptor's second part, which tells
    // apart values under one ID, and is empty unless given.
    void PostValue(int32_t id, const Variant& value, const Variant& key = Variant())
    {
        Post(RCPtr<LRefCountedObject>(new ParamChangePayload(ParamDescriptor(id, key), value)));
    }
    size_t Writes() const
    {
        // Counts the writes that reached the device since the call log was last cleared, so a test
        // clears the log before the step it measures.
        const auto calls = device.Calls();
        return static_cast<size_t>(
            std::count_if(calls.begin(), calls.end(),
                          [](const qm25ta::StandInCall& c) { return c.entry == "DVCI_SetParamValue"; }));
    }
    static Variant Int(int32_t v)
    {
        Variant value;
        value.SetInt32(v);
        return value;
    }

    RCPtr<LMainControl> main;
    RCPtr<LDeviceView> deviceView;
    int32_t f = 0;
};

TEST_F(ViewSkeleton, EveryDeviceIDReachesItsPageAndAMissingPageKeepsTheOthersInPlace)
{
    // A missing media test leaves a gap; the pages after it keep their IDs.
    Make({"mediaTest"});
    EXPECT_TRUE(deviceView->IsCreated());
    // Tab 0 is "diagnostic", the first page given to AddTabs in Make.
    EXPECT_EQ(deviceView->EnsureTabControl()->GetSelectedTabIndex(), 0);
    EXPECT_TRUE(deviceView->EnsureTabControl()->GetTabButton(String("diagnostic"))->IsVisible(false));

    EXPECT_EQ(deviceView->GetFirstParamID(), f);
    EXPECT_EQ(dynamic_cast<LParameterizedModule*>(Group("ui").Get())->GetFirstParamID(), f);
    // 56 is the offset of ioTest and 84 that of memoryTest, the first pages of their groups. The
    // system group starts at 84 even though the media test's 11 IDs have no page.
    EXPECT_EQ(dynamic_cast<LParameterizedModule*>(Group("device").Get())->GetFirstParamID(), f + 56);
    EXPECT_EQ(dynamic_cast<LParameterizedModule*>(Group("system").Get())->GetFirstParamID(), f + 84);

    // The expected owner of each offset, null for 71 to 81 because the media test was left out.
    std::map<int32_t, LControl*> owner;
    for (const PageSpec& page : kPages) {
        LControl* control = std::string(page.name) == "mediaTest" ? nullptr : Page(page.group, page.name);
        if (control) {
            EXPECT_EQ(dynamic_cast<LParameterizedModule*>(control)->GetFirstParamID(), f + page.deviceOffset)
                << page.name;
        }
        for (int32_t i = 0; i < page.count; ++i)
            owner[page.deviceOffset + i] = control;
    }
    // The loop below reads the map with [], which would quietly add a null for a missing offset.
    // Checking for 96 entries first rules that out.
    ASSERT_EQ(owner.size(), 96u);
    for (int32_t d = 0; d < 96; ++d) {
        const RCPtr<LParameterizedModule> found = main->FindModule(f + d);
        EXPECT_EQ(dynamic_cast<LControl*>(found.Get()), owner[d]) << "f+" << d;
    }
    // The nearest IDs on either side of the range. Both give null and also raise the assertion
    // checked below.
    for (int32_t outside : {f + 96, f - 1}) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_FALSE(main->FindModule(outside)) << outside;
        EXPECT_TRUE(assertions.Has("UI/DriverCommon/MainControl", 262));
    }
}

TEST_F(ViewSkeleton, ReceivedValuesReachTheirPageOnceAndTheirEchoIsNotSentBack)
{
    Make();
    auto* switches = Stub<ISwitchesTest>("ui", "switchTest");
    auto* io = Stub<IIOTests>("device", "ioTest");
    auto* serial = Stub<ISerialTest>("system", "serialTest");
    // Writes the same value back while it is being applied, as a real page does when showing a
    // value triggers its change handler.
    switches->whileApplying = [this](const ParamDescriptor& descriptor, const Variant& value) {
        main->OnValueChangedInternal(descriptor, value);
    };
    // Drops the calls made while the views were built, so that Writes starts at 0.
    device.clearCallLog();

    PostValue(f + 3, Int(7));
    ASSERT_EQ(switches->received, (std::vector<std::pair<int32_t, bool>>{{f + 3, true}}));
    EXPECT_EQ(Writes(), 0u) << "the page's echo of the value it was given";
    main->OnValueChangedInternal(ParamDescriptor(f + 3, Variant()), Int(8));
    EXPECT_EQ(Writes(), 1u) << "the same write from the page later is its own";
    Drain(); // the engine's answer to the write
    // Taken after the drain because the engine's answer to the write may itself have added an
    // entry. The checks below compare against this count.
    const size_t base = switches->received.size();

    // A batch with a malformed element in the middle: the rest still lands,
    // in order.
    std::vector<Variant> elements(4);
    MakeParamValueElement(Int(1), f + 3, Variant(), elements[0]);
    MakeParamValueElement(Int(2), f + 60, Variant(), elements[1]);
    // A plain pair of integers, not the form that MakeParamValueElement builds. The ID f + 61 lies
    // in the range of ioTest, so a lenient reader would show up as a second entry there.
    Variant pair[2] = {Int(3), Int(f + 61)};
    elements[2].SetList(pair, 2);
    MakeParamValueElement(Int(4), f + 94, Variant(), elements[3]);
    RCPtr<ParamValuesPayload> batch(new ParamValuesPayload);
    batch->SetList(elements.data(), 4);
    testing::internal::CaptureStderr();
    Post(RCPtr<LRefCountedObject>(batch.Get()));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(switches->received.size(), base + 1);
    EXPECT_EQ(io->received, (std::vector<std::pair<int32_t, bool>>{{f + 60, true}}));
    EXPECT_EQ(serial->received, (std::vector<std::pair<int32_t, bool>>{{f + 94, true}}));
    // The malformed element is reported with no type and ID -1, not passed over in silence.
    EXPECT_NE(trace.find("MainControl Received value T_NONE for ParamID = -1"), std::string::npos) << trace;

    testing::internal::CaptureStderr();
    qm25ta::AssertionRecorder assertions;
    // f + 96 is one past the last ID, so no page owns it. The next line is the opposite case: a
    // known ID with an empty value, which is dropped as well.
    PostValue(f + 96, Int(5));
    PostValue(f + 4, Variant());
    const std::string dropped = testing::internal::GetCapturedStderr();
    EXPECT_NE(dropped.find("MainControl No Module for Received ParamID = " + std::to_string(f + 96) +
                           ", value = 5"),
              std::string::npos)
        << dropped;
    EXPECT_NE(dropped.find("MainControl Received value T_NONE for ParamID = " + std::to_string(f + 4)),
              std::string::npos);
    // Neither dropped value reached the switch page, although f + 4 is in its range.
    EXPECT_EQ(switches->received.size(), base + 1);

    // The device's log line is a string; anything else is asserted.
    Variant text;
    text.SetString("log");
    PostValue(-8, text);
    // Counted after the string was accepted, so the one added assertion belongs to the integer
    // sent under the same ID.
    const size_t before = assertions.Count();
    PostValue(-8, Int(1));
    EXPECT_EQ(assertions.Count(), before + 1);

    Post(RCPtr<LRefCountedObject>(new LTestResultNotificationData(R::Passed, Variant())));
    EXPECT_TRUE(assertions.Has("UI/DriverCommon/MainControl", 310)) << "a payload of no known kind";
}

TEST_F(ViewSkeleton, OnlyTheEchoOfTheDescriptorBeingAppliedIsDropped)
{
    Make();
    auto* io = Stub<IIOTests>("device", "ioTest");
    // The string and buffer keys are made separately, so rows that should match hold equal content
    // in different variants. A comparison of pointers would fail them.
    Variant bytesA, bytesB, bytesC, emptyA, emptyB;
    bytesA.SetString("abc");
    bytesB.SetString("abc");
    bytesC.SetString("abd");
    emptyA.SetBuffer(nullptr, 0);
    emptyB.SetBuffer(nullptr, 0);
    Variant int2, int3, float2;
    int2.SetInt32(2);
    int3.SetInt32(3);
    float2.SetFloat(2.0f);
    struct Row
    {
        const char* what;
        // applied is the key of the value arriving from the device, written the key the page uses
        // when it writes during that call. The write is held back when both have the same type and
        // content.
        Variant applied, written;
        bool sent;
    };
    const Row rows[] = {
        {"same integer qualifier", int2, int2, false},
        {"another integer", int2, int3, true},
        {"another type", int2, float2, true},
        {"equal string bytes", bytesA, bytesB, false},
        {"different string bytes", bytesA, bytesC, true},
        {"two of size 0", emptyA, emptyB, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Variant written = row.written;
        // Only for this row's value: the engine's answers to the writes that
        // went out come back too, sooner or later.
        const int32_t mark = 100 + static_cast<int32_t>(&row - rows);
        io->whileApplying = [&](const ParamDescriptor& descriptor, const Variant& value) {
            if (value.ToInt64() == mark)
                main->OnValueChangedInternal(ParamDescriptor(descriptor.ParamID, written), Int(mark + 50));
        };
        device.clearCallLog();
        PostValue(f + 56, Int(mark), row.applied);
        EXPECT_EQ(Writes(), row.sent ? 1u : 0u);
    }
    // The hook refers to variables of the loop body, which are gone after the last row, so it must
    // not stay in place.
    io->whileApplying = nullptr;
    // Outside an apply only the descriptor of no parameter (-1) is dropped.
    device.clearCallLog();
    // The same ID and key as in the first row, where the write was dropped. Here no value is being
    // applied, so it goes out.
    main->OnValueChangedInternal(ParamDescriptor(f + 56, int2), Int(1));
    EXPECT_EQ(Writes(), 1u);
}

TEST_F(ViewSkeleton, TheFirstDeviceViewSendsReturnAtItsFirstAndEleventhIdleTick)
{
    // Whether the keys were sent is remembered for the process, so a device view of an earlier
    // test could have used them up.
    LDeviceView::RestartStartupKeysForTesting();
    Make();
    std::vector<int> sentAt;
    // One capture per tick shows at which tick a key went out, not just how many. Nine more ticks
    // after the eleventh show that it stops there.
    for (int tick = 1; tick <= 20; ++tick) {
        testing::internal::CaptureStderr();
        deviceView->ProcessIdle();
        if (qm25ta::CountOf(testing::internal::GetCapturedStderr(), "LDeviceView::ProcessIdle Sending Key: ") == 1)
            sentAt.push_back(tick);
    }
    EXPECT_EQ(sentAt, (std::vector<int>{1, 11}));

    // Keeps the first main control alive while Make replaces the member, so both views exist when
    // the second one is tried.
    const RCPtr<LMainControl> first = main;
    Make();
    testing::internal::CaptureStderr();
    // Twelve ticks cover the first and the eleventh, the two at which the first view sent its
    // keys.
    for (int tick = 1; tick <= 12; ++tick)
        deviceView->ProcessIdle();
    EXPECT_EQ(qm25ta::CountOf(testing::internal::GetCapturedStderr(), "Sending Key"), 0u) << "once per process";
}

TEST_F(ViewSkeleton, TheResetButtonResetsFailedControlsOfASequenceAndHoldsResetMore)
{
    Make();
    // 1024 ms below the wrap to 0. The first row uses 500 of them, so the counter wraps at the
    // sixth step of the second row, before its one-second limit is reached.
    uint32_t now = 0xFFFFFC00u; // the counter wraps during a hold
    deviceView->SetTickSource([&] { return now; });
    const RCPtr<LControl> reset = deviceView->FindChildByName(String("resetButton"));
    struct Row
    {
        const char* group;
        const char* page;
        uint32_t heldMs;
        // Expected increases, not totals. resets counts both the page's own reset and the reset of
        // everything: rtcTest held for 3500 ms is reset at the press and again after three
        // seconds, which makes 2.
        int failedResets, resets, everything;
    };
    // A sequence test resets its failed controls at the press and all of it
    // after a second; any other test all of it at the press; after three
    // seconds every test of the device once more.
    const Row rows[] = {
        {"ui", "switchTest", 500, 1, 0, 0},   {"ui", "switchTest", 1500, 1, 1, 0},
        {"system", "rtcTest", 1500, 0, 1, 0}, {"system", "rtcTest", 3500, 0, 2, 1},
        {"ui", "potTest", 3500, 1, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.page) + " " + std::to_string(row.heldMs));
        // Both levels are selected, the group and then the page in it, because the button acts on
        // the test being shown.
        deviceView->EnsureTabControl()->SelectTab(String(row.group));
        Group(row.group)->EnsureTabControl()->SelectTab(String(row.page));
        auto* page = dynamic_cast<LTestModuleView*>(Page(row.group, row.page));
        ASSERT_TRUE(page);
        auto counts = [&](LControl* control) {
            auto* state = dynamic_cast<StubState*>(control);
            return std::pair{state->failedResets, state->resets};
        };
        // This page is not selected in any row, so a reset arriving here can come only from the
        // reset of every test.
        auto* other = Stub<IIOTests>("device", "ioTest");
        // The counters keep running from row to row, so the row is judged by the difference.
        const auto before = counts(page);
        const int otherBefore = other->resets;
        testing::internal::CaptureStderr();
        reset->Post(LNotification::Create("NID_MOUSE_DOWN"));
        // The hold is noticed in the idle calls, not at the release, so time moves in steps of 100
        // ms with one idle call after each. 1500 ms makes 15 steps.
        for (uint32_t t = 0; t < row.heldMs; t += 100) {
            now += 100;
            deviceView->ProcessIdle();
        }
        reset->Post(LNotification::Create("NID_MOUSE_UP"));
        const std::string trace = testing::internal::GetCapturedStderr();
        const auto after = counts(page);
        EXPECT_EQ(after.first - before.first, row.failedResets);
        EXPECT_EQ(after.second - before.second, row.resets);
        EXPECT_EQ(other->resets - otherBefore, row.everything);
        // The trace names the choice made for the selected test: failed parts alone for a sequence
        // test, the whole test for another.
        EXPECT_NE(trace.find(row.failedResets
                                 ? "LDeviceView::ProcessResetPressed calling ResetFailedSubtests()"
                                 : "LDeviceView::ProcessResetPressed calling ResetTest()"),
                  std::string::npos)
            << trace;
    }
}

TEST_F(ViewSkeleton, TheSerialScanWaitsForEveryOtherTest)
{
    Make();
    auto* system = dynamic_cast<LSystemTestsView*>(Group("system").Get());
    // Sets the serial page too, so a test that wants another result there must set it after this
    // call.
    auto setAll = [&](R result) {
        for (const PageSpec& page : kPages)
            dynamic_cast<StubState*>(Page(page.group, page.name))->result = result;
    };
    auto* serial = Stub<ISerialTest>("system", "serialTest");
    setAll(R::Passed);
    serial->result = R::Failed;
    // The failure of the serial test counts in the group's plain result and disappears in the one
    // without it.
    EXPECT_EQ(system->GetTestResult(), R::Failed);
    EXPECT_EQ(system->GetTestResultWithoutSerialTest(), R::Passed);
    EXPECT_EQ(deviceView->GetOverallResultWithoutSerialTest(), R::Passed);
    Stub<ILEDTest>("ui", "ledTest")->result = R::Failed;
    EXPECT_EQ(deviceView->GetOverallResultWithoutSerialTest(), R::Failed);
    // The reverse case: a serial test that passed must not lift the result of tests nobody has
    // run.
    setAll(R::Untested);
    serial->result = R::Passed;
    EXPECT_EQ(deviceView->GetOverallResultWithoutSerialTest(), R::Untested);
}

TEST_F(ViewSkeleton, TheSerialPageInvitesTheScanOnceEveryOtherTestPassed)
{
    // The second argument puts the real serial view in place of its stub, because the invitation
    // is that view's own work.
    Make({}, true);
    LControl* serial = Page("system", "serialTest");
    ASSERT_TRUE(dynamic_cast<LSerialTestView*>(serial));
    // Looks the label up and reads it anew at each call, so it shows the text after the latest
    // result.
    auto invitation = [&] {
        return std::string(serial->FindChildByName(String("instructionsLabel"))->GetLabel().GetCString());
    };
    auto scanField = [&] {
        return serial->FindChildByName(String("serialNumberInputTextBox"))->IsVisible(false);
    };
    StubState* last = nullptr;
    for (const PageSpec& page : kPages)
        if (auto* state = dynamic_cast<StubState*>(Page(page.group, page.name))) {
            // The real serial page is no StubState, so the cast skips it and its own result stays
            // as it is. The others are set to passed without telling any view.
            state->result = R::Passed;
            last = state;
        }
    ASSERT_TRUE(last);
    // A page's new result climbs through its group to the device view.
    auto* io = Stub<IIOTests>("device", "ioTest");
    // One page announces its result, yet the invitation appears, so the results of the other pages
    // are collected at that moment and need no announcement of their own.
    io->PostTestResult(Variant());
    EXPECT_EQ(invitation(), "Scan the serial number");
    EXPECT_TRUE(scanField());
    auto* led = Stub<ILEDTest>("ui", "ledTest");
    led->result = R::Failed;
    // The invitation is withdrawn by the same route when a passed test fails later: the text goes
    // back and the input field is hidden.
    led->PostTestResult(Variant());
    EXPECT_EQ(invitation(), "Finish the other tests first");
    EXPECT_FALSE(scanField());
}

TEST_F(ViewSkeleton, ASystemGroupWithOnlyTheSerialTestHasNoOtherResult)
{
    // Leaves the serial test as the one page of the system group.
    Make({"memoryTest", "rtcTest", "supercapTest", "versionTest", "macTest"});
    auto* system = dynamic_cast<LSystemTestsView*>(Group("system").Get());
    Stub<ISerialTest>("system", "serialTest")->result = R::Passed;
    // With no other test to ask, the answer is Untested. Passed would let an empty group count as
    // done, and the serial test's own pass must not show through.
    EXPECT_EQ(system->GetTestResultWithoutSerialTest(), R::Untested);
}

} // namespace
