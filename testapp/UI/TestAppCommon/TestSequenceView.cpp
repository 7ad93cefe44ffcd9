/*
 * Runs a page of device tests and shows their statuses and logs. A table of steps and rows gives
 * each test its parameter offsets and label; Initialize turns the rows into mEntries and
 * subscribes to the executer, the clicks and the default notification centre. Test events are
 * written as parameters through the main control, and OnParamValue turns reported values into
 * label text and log lines. Offset 0 from the module's first parameter holds the page's combined
 * result, so the module must be placed before events are handled.
 */
#include "UI/TestAppCommon/TestSequenceView.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/TestSequenceView";
// A skin's "LABEL" format that the page will not hand to the formatter.
constexpr int kBadLabelFormatLine = 446;
constexpr const char* kDefaultInstructions = "Tap on test status label to see the test log";

void SubscribeOrThrow(QFRESULT result, int line)
{
    if (result < 0)
        ThrowFailedResult(result, kFile, line);
}

TestBinding Row(const char* id, int32_t status, int32_t log, const char* label)
{
    TestBinding b;
    b.statusParamOffset = status;
    b.logParamOffset = log;
    b.testId = String(id);
    b.statusLabelName = String(label);
    return b;
}

// Holds a table whose parts point into each other: description points at steps, and each step at
// the data of one row vector. The vectors must not change after construction, and an object must
// not be copied, since the copy's description would still point into the original.
struct StaticGroups
{
    std::vector<std::vector<TestBinding>> rows;
    std::vector<TestBindingList> steps;
    TestSequenceDescription description;
    explicit StaticGroups(std::vector<std::vector<TestBinding>> r) : rows(std::move(r))
    {
        for (const auto& step : rows)
            steps.push_back({step.data(), static_cast<uint32_t>(step.size())});
        // Taken after the loop because push_back may move the array, which would leave an earlier
        // steps.data() dangling.
        description = {steps.data(), static_cast<uint32_t>(steps.size())};
    }
};

// Indexed by status number, 0 untested to 4 inconclusive, so the order must follow the TestResult
// values; StatusText checks the range first.
const char* const kStatusKeys[] = {"TEST_UNTESTED_LABEL", "TEST_FAILED_LABEL", "TEST_PASSED_LABEL",
                                   "TEST_TESTING_LABEL", "TEST_INCONCLUSIVE_LABEL"};
} // namespace

const TestSequenceDescription& GetIOTestGroups()
{
    // Two steps, the first with three tests and the second with Wi-Fi alone. Status offsets run
    // from 1 to 4 and each log sits four higher, such as 3 and 7 for Ethernet; offset 0 is left
    // free for the page's combined result. The static is built on the first call and kept, so the
    // returned reference stays valid.
    static const StaticGroups groups({{Row("TID_IO_ETHERNET", 3, 7, "ethernetTestStatusLabel"),
                                       Row("TID_IO_BLUETOOTH", 1, 5, "bluetoothTestStatusLabel"),
                                       Row("TID_IO_USBB", 4, 8, "usbBTestStatusLabel")},
                                      {Row("TID_IO_WIFI", 2, 6, "wifiTestStatusLabel")}});
    return groups.description;
}

const TestSequenceDescription& GetMediaTestGroups()
{
    // One step with five tests. SATA breaks the pattern of a log four above its status: it uses 9
    // and 10, after the eight offsets of the others, so a log offset cannot be computed from a
    // status offset.
    static const StaticGroups groups(
        {{Row("TID_MEDIA_USB_FRONT_1", 1, 5, "frontUSBPort1TestStatusLabel"),
          Row("TID_MEDIA_USB_BACK_2", 2, 6, "backUSBPort1TestStatusLabel"),
          Row("TID_MEDIA_USB_BACK_3", 3, 7, "backUSBPort2TestStatusLabel"),
          Row("TID_MEDIA_SATA", 9, 10, "sataTestStatusLabel"),
          Row("TID_MEDIA_EXTERNAL_SD", 4, 8, "externalSDDriveTestStatusLabel")}});
    return groups.description;
}

const TestSequenceDescription& GetMemoryTestGroups()
{
    static const StaticGroups groups(
        {{Row("TID_RAM", 1, 3, "ramMultiTestLabel")}, {Row("TID_MEDIA_EMMC", 2, 4, "eMMCMultiTestLabel")}});
    return groups.description;
}

// Puts the values into a skin's format, one per "%s" in order. With the value PASSED, "%s: 100%%"
// becomes "PASSED: 100%", while "%s %s" or "%d" gives up the format and returns PASSED alone.
// Without a format the last value is returned, or an empty string when there are no values.
String FillLabelFormat(const String& format, bool hasFormat, const std::vector<String>& values)
{
    const String word = values.empty() ? String() : values.back();
    if (!hasFormat)
        return word;
    // Only "%s" and "%%", and no more "%s" than values: a skin's format
    // never makes the page read an argument it does not have.
    std::string out;
    size_t used = 0;
    const char* f = format.GetCString();
    for (const char* p = f; p && *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[1] == 's' && used < values.size()) {
            out += values[used++].GetCString();
            ++p;
        } else {
            // Shown plainly instead: each value, a space between.
            AssertionFailure(kFile, kBadLabelFormatLine);
            std::string plain;
            for (const String& value : values)
                plain += (plain.empty() ? "" : " ") + std::string(value.GetCString());
            return String(plain.c_str());
        }
    }
    return String(out.c_str());
}

// Finds the module this view stands for by walking the parameter ids in order and, from each
// owner, up through its parents; the first one isSameType accepts gives the view its first
// parameter id and index. False means there was no engine, root or match, and the view is left as
// it was.
bool PlaceViewModule(LParameterizedModule& view, const std::function<bool(LParameterizedModule*)>& isSameType)
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine)
        return false;
    const RCPtr<LRootModule> root = engine->GetRootModule();
    if (!root)
        return false;
    const int32_t first = engine->GetFirstParamId();
    for (int32_t i = 0; i < LRootModuleEngine::kParamCount; ++i) {
        // The lookup ends at the leaf that owns the id: a page whose module
        // only holds others (the labels of a MIDI page) is one of its parents.
        for (LParameterizedModule* owner = root->FindModule(first + i).Get(); owner;
             owner = owner->GetParent())
            if (isSameType(owner)) {
                view.Init(nullptr, owner->GetFirstParamID(), owner->GetIndex());
                return true;
            }
    }
    return false;
}

LTestSequenceViewBase::~LTestSequenceViewBase()
{
    mStartButton = nullptr;
    mLogListBox = nullptr;
    mSelectedLabel = nullptr;
    mEntries.clear();
    mExecuter = nullptr;
    mHandler = nullptr;
}

// An empty name gives null without a search. A direct child wins over a deeper one of the same
// name, and among deeper ones the first found is taken.
RCPtr<LControl> LTestSequenceViewBase::FindNamedChild(const String& name) const
{
    if (name.IsEmpty())
        return nullptr;
    if (RCPtr<LControl> direct = FindChildByName(name))
        return direct;
    // Skins may group the labels in panels of their own.
    std::vector<RCPtr<LControl>> found;
    FindDescendantsByName(name, found);
    return found.empty() ? nullptr : found.front();
}

QFRESULT LTestSequenceViewBase::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // Placed before the subscriptions below, because the event handlers add their offsets to this
    // module's first parameter id.
    PlaceModule();
    mHandler = RCPtr<LNotificationHandler<LTestSequenceViewBase>>(
        new LNotificationHandler<LTestSequenceViewBase>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 99);
    mExecuter = LTestSequenceExecuter::Create();
    if (!mExecuter)
        ThrowNullPointer("Failed to create test sequence executer", kFile, 102);
    const TestSequenceDescription& description = GetDescription();
    SubscribeOrThrow(mExecuter->Initialize(description), 103);
    const RCPtr<LNotificationDistributor> executer(mExecuter.Get());
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnSequenceStarted, executer,
                                         InternNotificationName(kNID_TEST_SEQUENCE_STARTED)),
                     105);
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnSequenceCompleted, executer,
                                         InternNotificationName(kNID_TEST_SEQUENCE_COMPLETED)),
                     106);
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    for (uint32_t s = 0; s < description.count; ++s) {
        const TestBindingList& step = description.steps[s];
        for (uint32_t b = 0; b < step.count; ++b) {
            const TestBinding& binding = step.bindings[b];
            const RCPtr<LControl> labelControl = FindNamedChild(binding.statusLabelName);
            RCPtr<LTestStatusMultiLookLabel> label(
                dynamic_cast<LTestStatusMultiLookLabel*>(labelControl.Get()));
            if (!label)
                ThrowNullPointer("Failed to find test status label", kFile, 118);
            const RCPtr<LControl> button = FindNamedChild(binding.buttonName);
            // Clicks are taken from the button when the row has one, otherwise from the label,
            // never from both. OnTestSelected tells the two apart by the source's type.
            if (button)
                SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnTestSelected,
                                                     RCPtr<LNotificationDistributor>(button.Get()), click),
                                 123);
            else
                SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnTestSelected,
                                                     RCPtr<LNotificationDistributor>(label.Get()), click),
                                 128);
            TestEntry entry;
            entry.statusOffset = binding.statusParamOffset;
            entry.logOffset = binding.logParamOffset;
            entry.test = mExecuter->FindTest(binding.testId);
            entry.label = label;
            entry.button = button;
            mEntries.push_back(entry);
            UpdateStatusLabel(mEntries.back(), Untested);
        }
    }
    // Selects the first test, so log values for it are shown before the operator has clicked
    // anything.
    if (!mEntries.empty())
        mSelectedLabel = mEntries.front().label;
    mStartButton = FindNamedChild(String("startTestButton"));
    if (!mStartButton)
        ThrowNullPointer("Failed to find startTestButton", kFile, 150);
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnStartClicked,
                                         RCPtr<LNotificationDistributor>(mStartButton.Get()), click),
                     151);
    const RCPtr<LControl> list = FindNamedChild(String("logListBox"));
    mLogListBox = RCPtr<LListBox>(dynamic_cast<LListBox*>(list.Get()));
    if (!mLogListBox)
        ThrowNullPointer("Failed to find logListBox", kFile, 154);
    // These events come from the shared default centre rather than from this page's executer, so
    // their handlers look up the engine name and ignore tests that are not on this page.
    const RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnTestStarted, centre,
                                         InternNotificationName(kNID_TEST_STARTED)),
                     156);
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnTestCompleted, centre,
                                         InternNotificationName(kNID_TEST_COMPLETED)),
                     157);
    SubscribeOrThrow(mHandler->Subscribe(&LTestSequenceViewBase::OnTestLogChanged, centre,
                                         InternNotificationName(kNID_TEST_LOG_CHANGED)),
                     158);
    String instructions;
    const RCPtr<LStringTable> listStrings = mLogListBox->GetStringTable();
    // The instructions come from the list box's own strings, then the application's, then the
    // built-in text; an empty string counts as missing at each stage.
    if (!listStrings || !listStrings->Lookup("SHOW_TEST_LOG_INSTRUCTIONS_LABEL", instructions) ||
        instructions.IsEmpty())
        instructions = LFrameworkApp::GetString("SHOW_TEST_LOG_INSTRUCTIONS_LABEL");
    if (instructions.IsEmpty())
        instructions = String(kDefaultInstructions);
    mLogListBox->SetItemText(static_cast<uint32_t>(mLogListBox->InsertItem(0, nullptr)), instructions);
    return 0;
}

void LTestSequenceViewBase::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LTestSequenceViewBase::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                            const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

// Reads the stored combined result at offset 0 instead of aggregating bound modules as the base
// does. Without an engine it returns 5, outside the 0 to 4 that StatusText accepts.
ITestModule::TestResult LTestSequenceViewBase::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 227);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetModule().GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

// Hands the value to the main control as the parameter's new value, at the module's first id plus
// the offset: with a first id of 100, offset 7 is parameter 107. Labels and the log list are not
// touched here; OnParamValue does that.
int32_t LTestSequenceViewBase::WriteParam(int32_t offset, const Variant& value, int missingMainControlLine)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main) {
        AssertionFailure(kFile, missingMainControlLine);
        return QF_E_FAIL;
    }
    return main->OnValueChangedInternal(ParamDescriptor(GetModule().GetFirstParamID() + offset, Variant()),
                                        value);
}

namespace {
Variant Status(int8_t status)
{
    Variant v;
    v.SetInt8(status);
    return v;
}
} // namespace

void LTestSequenceViewBase::ResetTestResults()
{
    // Checked once up front, so a missing main control asserts once and not again for each write.
    if (!dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        AssertionFailure(kFile, 241);
        return;
    }
    // On the IO page this and the loop write offsets 0, 3, 1, 4 and 2. The log parameters keep
    // their contents.
    WriteParam(0, Status(Untested), 241);
    for (const TestEntry& entry : mEntries)
        WriteParam(entry.statusOffset, Status(Untested), 241);
}

void LTestSequenceViewBase::SetTestStatus(const TestEntry& entry, TestResult status)
{
    if (!dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        AssertionFailure(kFile, 405);
        return;
    }
    // The new status goes in first, because the combined result below is worked out from the
    // status parameters of all entries, this one included. That result then goes to offset 0,
    // where GetTestResult reads it.
    WriteParam(entry.statusOffset, Status(static_cast<int8_t>(status)), 405);
    Array<uint32_t> offsets;
    for (const TestEntry& e : mEntries)
        offsets.Add(static_cast<uint32_t>(e.statusOffset));
    TestResult combined = Untested;
    if (AggregateParamResults(RCPtr<LParameterizedModule>(&GetModule()), offsets, combined))
        WriteParam(0, Status(static_cast<int8_t>(combined)), 405);
    else
        AssertionFailure(kFile, 414);
}

// Matches the name of the executer's test, not the row's testId. Null tells the event handlers
// that no entry here has that test, and they pass over it without an assertion.
TestEntry* LTestSequenceViewBase::FindEntryByEngineName(const String& name)
{
    for (TestEntry& entry : mEntries)
        if (entry.test && entry.test->GetName() == name)
            return &entry;
    return nullptr;
}

// Hides the start button for the length of the run; OnSequenceCompleted brings it back. Returning
// 1 marks the notification as handled, so ReceiveNotification does not pass it to the base.
NotificationHandlerResultCode LTestSequenceViewBase::OnSequenceStarted(const RCPtr<LNotificationDistributor>&,
                                                                       const ConstRCPtr<LNotification>&)
{
    if (mStartButton)
        mStartButton->SetVisible(false);
    return 1;
}

NotificationHandlerResultCode
LTestSequenceViewBase::OnSequenceCompleted(const RCPtr<LNotificationDistributor>&,
                                           const ConstRCPtr<LNotification>&)
{
    if (mStartButton)
        mStartButton->SetVisible(true);
    return 1;
}

NotificationHandlerResultCode LTestSequenceViewBase::OnStartClicked(const RCPtr<LNotificationDistributor>&,
                                                                    const ConstRCPtr<LNotification>&)
{
    // A click while a run is on would wipe the statuses of running tests.
    if (mExecuter && mExecuter->IsRunning())
        return 1;
    // Reset before Start, or the reset would overwrite statuses set by tests already started.
    ResetTestResults();
    if (mExecuter)
        mExecuter->Start();
    return 1;
}

NotificationHandlerResultCode
LTestSequenceViewBase::OnTestSelected(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>&)
{
    // A button stands for its entry's label, while a clicked label selects itself. A button that
    // matches no entry leaves the selection and the list as they were.
    if (auto* button = dynamic_cast<LButton*>(source.Get())) {
        const TestEntry* match = nullptr;
        for (const TestEntry& entry : mEntries)
            if (entry.button.Get() == button)
                match = &entry;
        if (!match) {
            AssertionFailure(kFile, 301);
            return 1;
        }
        mSelectedLabel = match->label;
    } else if (auto* label = dynamic_cast<LTestStatusMultiLookLabel*>(source.Get())) {
        mSelectedLabel = RCPtr<LTestStatusMultiLookLabel>(label);
    }
    ShowSelectedTestLog();
    return 1;
}

NotificationHandlerResultCode LTestSequenceViewBase::OnTestStarted(const RCPtr<LNotificationDistributor>&,
                                                                   const ConstRCPtr<LNotification>& n)
{
    auto* payload = dynamic_cast<const LTestStartedPayload*>(n->GetPayload().Get());
    if (!payload) {
        AssertionFailure(kFile, 337);
        return 1;
    }
    if (TestEntry* entry = FindEntryByEngineName(payload->mEngineName))
        SetTestStatus(*entry, Testing);
    return 1;
}

NotificationHandlerResultCode LTestSequenceViewBase::OnTestCompleted(const RCPtr<LNotificationDistributor>&,
                                                                     const ConstRCPtr<LNotification>& n)
{
    auto* payload = dynamic_cast<const LTestCompletedPayload*>(n->GetPayload().Get());
    if (!payload) {
        AssertionFailure(kFile, 355);
        return 1;
    }
    // Result codes are not TestResult numbers: here 0 means passed, 3 inconclusive and anything
    // else failed, while status 0 is untested and 3 is testing.
    if (TestEntry* entry = FindEntryByEngineName(payload->mEngineName))
        SetTestStatus(*entry, payload->mResult == 0 ? Passed : payload->mResult == 3 ? Inconclusive : Failed);
    return 1;
}

NotificationHandlerResultCode LTestSequenceViewBase::OnTestLogChanged(const RCPtr<LNotificationDistributor>&,
                                                                      const ConstRCPtr<LNotification>& n)
{
    auto* payload = dynamic_cast<const LTestLogChangedPayload*>(n->GetPayload().Get());
    if (!payload) {
        AssertionFailure(kFile, 373);
        return 1;
    }
    TestEntry* entry = FindEntryByEngineName(payload->mEngineName);
    if (!entry)
        return 1;
    const StringArrayT log = entry->test->GetLog();
    std::vector<Variant> lines(static_cast<size_t>(log.GetCount()));
    for (int32_t i = 0; i < log.GetCount(); ++i)
        lines[static_cast<size_t>(i)].SetString(log.GetData()[i].GetCString());
    Variant list;
    list.SetList(lines.data(), static_cast<uint32_t>(lines.size()));
    WriteParam(entry->logOffset, list, 405);
    return 1;
}

void LTestSequenceViewBase::OnParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // Turns the id back into an offset: 107 with a first id of 100 gives 7, the Ethernet log on
    // the IO page. Status offsets are matched before log offsets, and a log is drawn only when its
    // test is selected; ShowSelectedTestLog reads the others when their turn comes.
    const int32_t offset = descriptor.ParamID - GetModule().GetFirstParamID();
    const TestEntry* byStatus = nullptr;
    const TestEntry* byLog = nullptr;
    for (const TestEntry& entry : mEntries) {
        if (!byStatus && entry.statusOffset == offset)
            byStatus = &entry;
        if (!byLog && entry.logOffset == offset)
            byLog = &entry;
    }
    if (byStatus)
        UpdateStatusLabel(*byStatus, value.ToInt8());
    else if (byLog && byLog->label == mSelectedLabel)
        ShowLog(value);
    // Posted for any value, also for offset 0, which matches no row of the tables above, so a
    // changed combined result is announced too.
    PostTestResult(Variant());
}

// Asks the label's own string table first, then the page's. The found flag separates a key with an
// empty text from a missing key.
String LTestSequenceViewBase::LabelString(const TestEntry& entry, const char* key, bool& found)
{
    String text;
    found = false;
    if (const RCPtr<LStringTable> table = entry.label ? entry.label->GetStringTable() : nullptr)
        found = table->Lookup(key, text);
    if (!found)
        if (const RCPtr<LStringTable> table = GetStringTable())
            found = table->Lookup(key, text);
    return text;
}

String LTestSequenceViewBase::StatusText(const TestEntry& entry, int8_t status)
{
    if (status < 0 || status > 4)
        return String("INVALID STATUS");
    bool found = false;
    String text = LabelString(entry, kStatusKeys[status], found);
    if (!found)
        AssertionFailure(kFile, 437);
    return text;
}

void LTestSequenceViewBase::UpdateStatusLabel(const TestEntry& entry, int8_t status)
{
    if (!entry.label)
        return;
    const String word = StatusText(entry, status);
    entry.label->SetStatus(static_cast<TestResult>(status));
    bool found = false;
    // A skin without a "LABEL" string shows the status word alone, because found is then false and
    // FillLabelFormat skips the formatting.
    const String format = LabelString(entry, "LABEL", found);
    entry.label->SetText(FillLabelFormat(format, found, {word}));
}

void LTestSequenceViewBase::ShowSelectedTestLog()
{
    const TestEntry* match = nullptr;
    for (const TestEntry& entry : mEntries)
        if (entry.label == mSelectedLabel)
            match = &entry;
    if (!match)
        return;
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 476);
        return;
    }
    Variant value;
    if (engine->GetDeviceParamValue(
            ParamDescriptor(GetModule().GetFirstParamID() + match->logOffset, Variant()), value) < 0)
        AssertionFailure(kFile, 480);
    ShowLog(value);
}

void LTestSequenceViewBase::ShowLog(const Variant& lines)
{
    if (!mLogListBox)
        return;
    // A log only grows during a run: lines the list already shows stay, so
    // a long log costs one new item per new line, not a rebuild.
    const uint32_t count = lines.GetType() == Variant::kList ? lines.GetElementCount() : 0;
    uint32_t keep = 0;
    const uint32_t shown = static_cast<uint32_t>(mLogListBox->GetItemCount());
    Variant element;
    uint32_t offset = 0;
    std::vector<String> texts;
    texts.reserve(count);
    // The offset variable carries the read position from one call to the next. An element that is
    // not a string becomes an empty line, which keeps later lines at their own index.
    for (uint32_t i = 0; i < count && lines.GetNextElement(offset, element) == 0; ++i)
        texts.push_back(element.GetType() == Variant::kString && element.GetString()
                            ? String(element.GetString())
                            : String());
    // Nothing is kept while mShowsLog is false, so the first log clears out the instruction line
    // even if its text equals a log line.
    while (keep < shown && keep < texts.size() && mLogListBox->GetItemText(keep) == texts[keep] && mShowsLog)
        ++keep;
    // Removes from the end, so the indexes still to be removed do not shift.
    for (uint32_t i = shown; i > keep; --i)
        mLogListBox->RemoveItem(i - 1);
    for (size_t i = keep; i < texts.size(); ++i)
        mLogListBox->SetItemText(
            static_cast<uint32_t>(mLogListBox->InsertItem(static_cast<uint32_t>(i), nullptr)), texts[i]);
    mShowsLog = true;
    // The check also keeps size() - 1 from wrapping round to a huge index for an empty log.
    if (!texts.empty())
        mLogListBox->SelectRange(static_cast<uint32_t>(texts.size() - 1),
                                 static_cast<int32_t>(texts.size() - 1), true);
}

} // namespace QF
