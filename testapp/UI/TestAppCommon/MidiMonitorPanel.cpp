/*
 * Takes MIDI messages from the client's delivery thread into a queue and moves them, at idle time,
 * into a log that is held as a list value outside the panel. ProcessIdle reads that log, merges
 * the new entries in and passes the result to the main control. Log values that come in through
 * SetValue set the size of the list box, whose rows hold just an index and look their text up when
 * asked. mListening records that listening was requested, while mClientOpen records that this
 * panel opened the client. A client has to exist before listening can open a port.
 */
#include "UI/TestAppCommon/MidiMonitorPanel.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/MidiMonitorPanel";
constexpr uint32_t kVisibleWithAncestors = 0x800;

Variant Int32(int32_t v)
{
    Variant out;
    out.SetInt32(v);
    return out;
}

// A value that is not a list gives an empty vector, so callers can test sizes without checking the
// type first. GetNextElement moves offset forward, and a nonzero result ends the walk.
std::vector<Variant> Elements(const Variant& list)
{
    std::vector<Variant> out;
    if (list.GetType() != Variant::kList)
        return out;
    uint32_t offset = 0;
    Variant element;
    while (list.GetNextElement(offset, element) == 0)
        out.push_back(element);
    return out;
}

Variant List(const std::vector<Variant>& elements)
{
    Variant out;
    out.SetList(elements.data(), static_cast<uint32_t>(elements.size()));
    return out;
}

} // namespace

// The bytes 90 3C 7F at 9:41:07 become [[9, 41, 7], [0x90, 0x3C, 0x7F]]. The byte elements are
// stored as UInt8, the type FormatMidiMonitorEntry reads them back with.
Variant MakeMidiMonitorEntry(int32_t hour, int32_t minute, int32_t second, const MidiMessage& message)
{
    std::vector<Variant> bytes;
    for (int32_t i = 0; i < message.GetCount(); ++i) {
        Variant b;
        b.SetUInt8(message.GetBytes()[i]);
        bytes.push_back(b);
    }
    return List({List({Int32(hour), Int32(minute), Int32(second)}), List(bytes)});
}

// New entries take precedence over old ones. With a maximum of 250, 248 old and 5 new entries, the
// sum of 253 is too large, so keepOld is 245 and the 3 oldest go. With 300 new entries keepOld is
// 0 and keepNew is 250, which leaves the new entries 50 to 299.
Variant MergeMidiMonitorLog(const Variant& log, const Variant* entries, uint32_t count, int32_t maximum)
{
    const std::vector<Variant> old = Elements(log);
    // Clamped before the cast, since a negative number would turn into a huge size_t and lift the
    // limit.
    const size_t m = static_cast<size_t>(std::max(maximum, 0));
    const size_t c = old.size();
    const size_t k = count;
    std::vector<Variant> merged;
    // The sizes are unsigned, so m - k is formed only when m is larger; otherwise it would wrap
    // around.
    const size_t keepOld = c + k <= m ? c : (m > k ? m - k : 0);
    const size_t keepNew = std::min(k, m);
    merged.insert(merged.end(), old.end() - static_cast<std::ptrdiff_t>(std::min(keepOld, c)), old.end());
    merged.insert(merged.end(), entries + (k - keepNew), entries + k);
    return List(merged);
}

String FormatMidiMonitorEntry(const Variant& entry)
{
    const std::vector<Variant> parts = Elements(entry);
    if (parts.size() != 2)
        return String("");
    const std::vector<Variant> time = Elements(parts[0]);
    char text[32];
    // An hour, minute or second that the entry lacks prints as 0.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d  : ", time.size() > 0 ? time[0].ToInt32() : 0,
                  time.size() > 1 ? time[1].ToInt32() : 0, time.size() > 2 ? time[2].ToInt32() : 0);
    std::string out = text;
    for (const Variant& b : Elements(parts[1])) {
        std::snprintf(text, sizeof text, "%02X", b.ToUInt8());
        out += text;
    }
    return String(out.c_str());
}

// The log is read anew at each call, so the text follows the log as it is trimmed and an item
// never holds a stale copy. An index past the end of a log that has become shorter gives an empty
// text.
String LMidiMonitorItemData::ToString() const
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine)
        return String("");
    Variant log;
    engine->GetDeviceParamValue(ParamDescriptor(mParamID, Variant()), log);
    Variant entry;
    if (log.GetType() != Variant::kList || log.GetElement(static_cast<uint32_t>(mIndex), entry) != 0)
        return String("");
    return FormatMidiMonitorEntry(entry);
}

LMidiMonitorPanel::~LMidiMonitorPanel()
{
    mFilter = nullptr;
    mListBox = nullptr;
    mStatusLabel = nullptr;
    mClient = nullptr;
}

QFRESULT LMidiMonitorPanel::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    // The list box is required and its absence throws. The status label below is optional, because
    // UpdateStatusLabel returns at once without it.
    mListBox = RCPtr<LListBox>(dynamic_cast<LListBox*>(FindChildByName(String("listBox")).Get()));
    if (!mListBox)
        ThrowNullPointer("Can not find child listBox", kFile, 56);
    // Set before the parameters are read, because ReadCreateParams changes it only when the
    // descriptor names a maximum. It also replaces a value given to SetMaxNumOfMessages before
    // initialization.
    mMaxNumOfMessages = 250;
    ReadCreateParams();
    mStatusLabel = RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("midiStatusLabel")).Get()));
    return 0;
}

void LMidiMonitorPanel::ReadCreateParams()
{
    const RCPtr<LControlDescriptor>& descriptor = GetDescriptor();
    const RCPtr<LStringTable> params = descriptor ? descriptor->mCreateParamsRCPtr : nullptr;
    if (!params)
        return;
    String text;
    if (params->Lookup("MAX_NUM_OF_MESSAGES", text))
        // A negative maximum keeps no entries, as 0 does.
        mMaxNumOfMessages = std::max(std::atoi(text.GetCString()), 0);
    if (params->Lookup("MIDI_INPUT_DEVICE_NAME_LINUX", text))
        SetInputDeviceName(text);
    // Has to come after the device name: SetListenOnVisibility may start listening at once, and
    // that needs the client which SetInputDeviceName creates.
    if (params->Lookup("AUTO_SET_LISTENING_ON_VISIBILITY_CHANGE", text)) {
        std::string value = text.GetCString();
        // Lower case makes "True" and "TRUE" count as well. The lambda takes an unsigned char
        // because tolower is undefined for negative values other than EOF.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        SetListenOnVisibility(value == "true");
    }
}

QFRESULT LMidiMonitorPanel::Uninitialize()
{
    if (mClient) {
        mClient->Close();
        mClient->SetCallbackReceiver(nullptr);
    }
    // Undoes the +1 from SetInputDeviceName. The flag is cleared first and keeps the count from
    // being lowered twice for one client.
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    return LPanel::Uninitialize();
}

// A different name means a new client: the old one is stopped, detached and released before its
// successor is created. If the panel was listening, it goes on with the new port and the result of
// opening it is returned.
QFRESULT LMidiMonitorPanel::SetInputDeviceName(const String& name)
{
    if (mClient && mClient->GetInputPortName() == name)
        return 0;
    const bool wasListening = mListening;
    // Must run while mClient is still the old client, since StopListening closes whatever mClient
    // points to. It leaves mListening alone.
    if (wasListening)
        StopListening();
    if (mClient) {
        mClient->SetCallbackReceiver(nullptr);
        mClient = nullptr;
        if (mHoldsBackReference) {
            mHoldsBackReference = false;
            AdjustContainedRefCount(-1);
        }
    }
    mClient = LMidiClient::CreateForPorts(name, String(), RCPtr<LMidiClientCallbackReceiver>(this));
    if (mClient) {
        AdjustContainedRefCount(+1);
        mHoldsBackReference = true;
    }
    if (wasListening) {
        const QFRESULT result = StartListening();
        mListening = result >= 0;
        return result;
    }
    return 0;
}

QFRESULT LMidiMonitorPanel::SetListening(bool on)
{
    if (on) {
        if (mListening)
            return 1;
        const QFRESULT result = StartListening();
        // StartListening returns 1 when there is no client yet, and that counts as listening too.
        // A device name set later then finds mListening true and opens its port right away.
        mListening = result >= 0;
        return result;
    }
    if (!mListening)
        return 1;
    StopListening();
    mListening = false;
    return 0;
}

void LMidiMonitorPanel::SetListenOnVisibility(bool on)
{
    mListenOnVisibility = on;
    // Applies the present visibility at once, because OnConditionsChanged reacts only to later
    // changes. Switching the option off leaves the listening state as it is.
    if (on)
        SetListening(IsVisible(true));
}

void LMidiMonitorPanel::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    // Kept as well as passed on, so that StartListening can give it to a client created later.
    mFilter = filter;
    if (mClient)
        mClient->SetMidiFilter(filter);
}

QFRESULT LMidiMonitorPanel::StartListening()
{
    if (!mClient || mClient->IsOpen())
        return 1;
    const QFRESULT result = mClient->Open();
    mClient->SetMidiFilter(mFilter);
    mClientOpen = result >= 0;
    // Idle calls are needed just while the client is open, as they empty the queue. The flag is
    // set only if subscribing succeeded, so StopListening never cancels a subscription that was
    // not made.
    if (mClientOpen && !mIdleSubscribed)
        mIdleSubscribed = SubscribeIdle() >= 0;
    UpdateStatusLabel();
    return result;
}

void LMidiMonitorPanel::StopListening()
{
    // A client that this panel did not open itself is left as it is. Messages still queued stay in
    // mPending until the next ProcessIdle.
    if (mClient && mClientOpen) {
        if (mIdleSubscribed) {
            UnsubscribeIdle();
            mIdleSubscribed = false;
        }
        mClient->Close();
        mClientOpen = false;
    }
    UpdateStatusLabel();
}

void LMidiMonitorPanel::UpdateStatusLabel()
{
    if (!mStatusLabel || !mClient)
        return;
    const RCPtr<LStringTable> table = mStatusLabel->GetStringTable();
    if (!table) {
        AssertionFailure("../QFFramework/Include/../ControlBase/Control", 543);
        return;
    }
    String text;
    // Asks the client about its input port instead of using mClientOpen, which only tells that
    // Open succeeded.
    if (!table->Lookup(mClient->IsInputOpen() ? "LABEL_MIDI_CONNECTED" : "LABEL_MIDI_DISCONNECTED", text))
        AssertionFailure("../QFFramework/Include/../ControlBase/Control", 545);
    mStatusLabel->SetText(text);
}

void LMidiMonitorPanel::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    MutexLock lock(mPendingMutex);
    mPending.Add(message);
}

int32_t LMidiMonitorPanel::GetPendingCount()
{
    MutexLock lock(mPendingMutex);
    return mPending.GetCount();
}

// The mutex is held to the end, so a message that arrives meanwhile waits in OnMidiMessage and is
// queued after the reset instead of being wiped by it. The messages of one batch share the time of
// this idle call, not their own arrival times.
void LMidiMonitorPanel::ProcessIdle()
{
    MutexLock lock(mPendingMutex);
    std::vector<Variant> entries;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int32_t i = 0; i < mPending.GetCount(); ++i)
        entries.push_back(MakeMidiMonitorEntry(local.tm_hour, local.tm_min, local.tm_sec, mPending[i]));
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!main) {
        AssertionFailure(kFile, 147);
    } else if (engine && !entries.empty()) {
        Variant log;
        if (engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), log) >= 0) {
            const Variant merged = MergeMidiMonitorLog(
                log, entries.data(), static_cast<uint32_t>(entries.size()), mMaxNumOfMessages);
            main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), merged);
        }
    }
    // Emptied on each path, also when there was no main control or engine to take the entries.
    // Without this the next idle call would log the same messages again.
    mPending.SetCount(0);
}

int32_t LMidiMonitorPanel::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    return OnParamValueChanged(descriptor, value, fromDevice);
}

// Values for another parameter, or of another type than a list, are ignored with 0. An empty list
// clears the box.
QFRESULT LMidiMonitorPanel::OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    if (descriptor.ParamID != GetFirstParamID() || value.GetType() != Variant::kList || !mListBox)
        return 0;
    const int32_t count = static_cast<int32_t>(value.GetElementCount());
    if (count == 0) {
        mListBox->RemoveAllItems();
        return 0;
    }
    const int32_t old = mListBox->GetItemCount();
    mListBox->SetItemCount(static_cast<uint32_t>(count));
    // Only added rows need new data here: going from 248 to 250 items fills 248 and 249. When the
    // list shrank or kept its size, the loop does not run.
    for (int32_t i = std::min(old, count); i < count; ++i)
        mListBox->SetItemData(static_cast<uint32_t>(i),
                              RCPtr<LTaggableObject>(new LMidiMonitorItemData(GetFirstParamID(), i)));
    // The entries moved under the visible rows when the log was trimmed.
    const int32_t itemHeight = mListBox->GetRowHeight();
    // A row height of 0 would divide by zero, so it counts as no visible rows.
    const int32_t rows = itemHeight > 0 ? static_cast<int32_t>(mListBox->GetRect().height / itemHeight) : 0;
    // Works back from the newest item, as the selection below scrolls to the end. A box 200 high
    // with rows of 20 gives 10 rows, so of 250 items 249 down to 240 get fresh item data.
    for (int32_t j = 0; j < rows && j < count; ++j)
        mListBox->SetItemData(
            static_cast<uint32_t>(count - 1 - j),
            RCPtr<LTaggableObject>(new LMidiMonitorItemData(GetFirstParamID(), count - 1 - j)));
    // Selecting the newest brings it into view.
    mListBox->SelectRange(static_cast<uint32_t>(count - 1), count - 1, true);
    return 0;
}

void LMidiMonitorPanel::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (mListenOnVisibility && conditions) {
        // Comparing the old bit with the new one keeps unrelated condition changes from starting
        // or stopping the monitor.
        const bool was = conditions->previousConditions & kVisibleWithAncestors;
        const bool is = conditions->conditions & kVisibleWithAncestors;
        if (is && !was)
            SetListening(true);
        else if (was && !is)
            SetListening(false);
    }
    LPanel::OnConditionsChanged(conditions);
}

// A missing child raises both assertions, since the cast of a null pointer is null too; a child of
// another class raises just the second.
RCPtr<LMidiMonitorPanel> FindMidiMonitorPanel(const RCPtr<LControl>& parent, const String& name)
{
    const RCPtr<LControl> child = parent ? parent->FindChildByName(name) : nullptr;
    if (!child)
        AssertionFailure(kFile, 446);
    auto* panel = dynamic_cast<LMidiMonitorPanel*>(child.Get());
    if (!panel) {
        AssertionFailure(kFile, 448);
        return nullptr;
    }
    return RCPtr<LMidiMonitorPanel>(panel);
}

RCPtr<IMidiMonitor> FindMidiMonitor(const RCPtr<LControl>& parent, const String& name)
{
    const RCPtr<LMidiMonitorPanel> panel = FindMidiMonitorPanel(parent, name);
    return panel ? RCPtr<IMidiMonitor>(panel.Get()) : nullptr;
}

} // namespace QF
