/*
 * Leads the operator through a sequence of LED states, showing each on the device and on screen,
 * and ends with a manual verdict. The position is held in mSubtest, plus a binding and a look
 * index while single looks are shown. Encoder turns are posted as notifications, and the two
 * subtest handlers move the position forwards or backwards. Gaining focus opens the MIDI ports and
 * losing it closes them; both return the sequence to its start. LED messages go out through one
 * client while encoder input comes in through another.
 */
#include "UI/TestAppCommon/LEDTestView.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <string>

namespace {

// The control path for a trace line, its names joined by "/".
std::string PathText(const QF::StringArrayT& path)
{
    std::string text;
    // A null name adds nothing but keeps its separator: "a", null, "b" gives "a//b".
    for (int32_t i = 0; i < path.GetCount(); ++i)
        text.append(i ? "/" : "").append(path[i].GetCString() ? path[i].GetCString() : "");
    return text;
}

} // namespace

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/LEDTestView";
constexpr const char* kNext = "NID_LED_TEST_GOTO_NEXT_SUBTEST";
constexpr const char* kPrevious = "NID_LED_TEST_GOTO_PREV_SUBTEST";
constexpr uint32_t kFocusBits = 0x1 | 0x2;

} // namespace

LLEDTestView::~LLEDTestView()
{
    mControls.clear();
    mStatusLabel = nullptr;
    mLEDClient = nullptr;
    mEncoderClient = nullptr;
    mHandler = nullptr;
}

QFRESULT LLEDTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 38);
        return result;
    }
    mHandler = RCPtr<LNotificationHandler<LLEDTestView>>(new LNotificationHandler<LLEDTestView>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 41);
    const RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
    mHandler->Subscribe(&LLEDTestView::OnNextSubtest, centre, InternNotificationName(kNext));
    mHandler->Subscribe(&LLEDTestView::OnPreviousSubtest, centre, InternNotificationName(kPrevious));
    mStatusLabel = RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("midiStatusLabel")).Get()));

    // A binding the view cannot step through (no looks) is left out, so
    // that no step indexes a look that does not exist.
    const Array<LEDBinding>& configured = GetConfiguration().GetBindings();
    // mBindings and mControls are filled in step, so one index serves both. A skipped binding must
    // be left out of both, or later LEDs would be shown on the wrong control. The control is
    // looked up first, so a wrong path throws even for a binding without looks.
    for (int32_t i = 0; i < configured.GetCount(); ++i) {
        const LEDBinding& binding = configured[i];
        const RCPtr<LControl> control = UIUtils::FindChildControl(RCPtr<LControl>(this), binding.controlPath);
        if (!control)
            ThrowNullPointer("Cannot find descendent control", kFile, 55);
        if (binding.cycledLooks.GetCount() == 0) {
            gDebugTracer.TraceLine(-1, "LED Test skips %s: no cycled looks",
                                   PathText(binding.controlPath).c_str());
            continue;
        }
        mBindings.Add(binding);
        mControls.push_back(control);
    }

    mEncoderClient = LEncoderMidiClient::Create(0, 0, RCPtr<LEncoderMidiClientCallbackReceiver>(this));
    if (!mEncoderClient)
        ThrowNullPointer("Failed to create EncoderMidiClient", kFile, 60);
    // The encoder client was given a pointer back to this view. This +1 is paired with the -1 in
    // Uninitialize, and the flag makes sure the -1 happens only if the +1 did, and only once.
    AdjustContainedRefCount(+1);
    mHoldsBackReference = true;
    mEncoderClient->SetEncoderMessages(GetConfiguration().GetFirstEncoderMessage(),
                                       GetConfiguration().GetSecondEncoderMessage());
    mLEDClient = LMidiClient::Create(0, 0, nullptr);
    if (!mLEDClient)
        ThrowNullPointer("Failed to create LEDMidiClient", kFile, 66);

    // Opens the ports just long enough to switch the LEDs off, so that device and screen agree
    // before the test is first used. ApplyAll has to stand between the two calls because it sends
    // through the open port.
    Activate();
    ApplyAll(false);
    Deactivate();
    ShowVerification(false);
    mSubtest = Start;
    return 0;
}

QFRESULT LLEDTestView::Uninitialize()
{
    // Input is stopped and the receiver removed before the reference count is lowered, so the
    // client no longer points to the view by then.
    if (mEncoderClient) {
        mEncoderClient->Stop();
        mEncoderClient->SetCallbackReceiver(nullptr);
    }
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    if (mLEDClient)
        mLEDClient->Close();
    return LTestModuleView::Uninitialize();
}

RCPtr<IManualVerificationTest> LLEDTestView::GetManualVerificationTest()
{
    return FindManualVerificationTest(RCPtr<LControl>(this), String("manualVerificationTest"));
}

void LLEDTestView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    // The verdict is the test's result: the LEDs' own labels are no modules of it.
    modules.RemoveAll();
    // Without a panel the list stays empty.
    const RCPtr<LManualVerificationTestPanel> panel =
        FindManualVerificationTestPanel(RCPtr<LControl>(this), String("manualVerificationTest"));
    if (panel)
        modules.Add(RCPtr<ITestModule>(panel.Get()));
}

void LLEDTestView::SetStatus(const char* id)
{
    if (!mStatusLabel)
        return;
    const RCPtr<LStringTable> table = mStatusLabel->GetStringTable();
    String text;
    // If the label, its string table or the entry is missing, the text shown stays as it was.
    if (table && table->Lookup(id, text))
        mStatusLabel->SetText(text);
}

void LLEDTestView::Activate()
{
    const QFRESULT opened = mLEDClient->Open();
    if (opened < 0)
        gDebugTracer.TraceLine(-1, "Failed to open MIDI render device \"%s\" to control LEDs",
                               mLEDClient->GetOutputPortName().GetCString());
    // The status tells only of the LED output port; a failure to start the encoder input below
    // does not change it.
    SetStatus(mLEDClient->IsOutputOpen() ? "DEVICE_CONNECTED_LABEL" : "DEVICE_DISCONNECTED_LABEL");
    // Each stage depends on the one before: without the output the encoder is not started, and
    // without the encoder the start messages are not sent.
    if (opened < 0)
        return;
    if (mEncoderClient->Start() < 0) {
        gDebugTracer.TraceLine(-1, "Failed to open MIDI capture device \"%s\" to read encoder input",
                               GetMidiInputPortName(0, 0).GetCString());
        return;
    }
    const Array<MidiMessage> start = GetConfiguration().GetTestStartMessages();
    if (start.GetCount() > 0 && mLEDClient->SendMessages(start) < 0)
        gDebugTracer.TraceLine(-1, "Failed to send MIDI mesages for test initialization");
}

void LLEDTestView::Deactivate()
{
    if (mLEDClient) {
        // The end messages must go out before Close, while the port is still open.
        const Array<MidiMessage> end = GetConfiguration().GetTestEndMessages();
        if (end.GetCount() > 0 && mLEDClient->SendMessages(end) < 0)
            gDebugTracer.TraceLine(-1, "Failed to send MIDI messages for test termination");
        mLEDClient->Close();
    }
    if (mEncoderClient)
        mEncoderClient->Stop();
    SetStatus("DEVICE_DISCONNECTED_LABEL");
}

void LLEDTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions) {
        const uint32_t was = conditions->previousConditions & kFocusBits;
        const uint32_t is = conditions->conditions & kFocusBits;
        // Going from neither bit to 0x1 activates, and from 0x1 to neither deactivates. Gaining a
        // bit is tested first, so a change from 0x1 to 0x2 counts as activation.
        if (is & ~was) {
            gDebugTracer.TraceLine(-1, "LED Test activates");
            Activate();
            Reset();
        } else if (was & ~is) {
            gDebugTracer.TraceLine(-1, "LED Test deactivates");
            // Reset comes before Deactivate here because it sends off messages, which need the
            // open port. On activation the order is reversed for the same reason.
            Reset();
            Deactivate();
        }
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

void LLEDTestView::Send(const Array<MidiMessage>& messages)
{
    // Failed sends during the steps are not the operator's concern: the LED stays as it was.
    if (mLEDClient && messages.GetCount() > 0)
        mLEDClient->SendMessages(messages);
}

void LLEDTestView::Show(int32_t binding, int32_t lookID)
{
    if (const RCPtr<LControl>& control = mControls[static_cast<size_t>(binding)])
        control->SelectLook(lookID);
}

void LLEDTestView::ApplyAll(bool on)
{
    // A configured message list for the whole device replaces the separate ones: with three
    // bindings and no such list, each binding's own messages are sent in turn. The controls on
    // screen are updated one by one in both cases.
    const Array<MidiMessage>& all =
        on ? GetConfiguration().GetAllOnMessages() : GetConfiguration().GetAllOffMessages();
    if (all.GetCount() > 0)
        Send(all);
    else
        for (int32_t i = 0; i < mBindings.GetCount(); ++i)
            Send(on ? mBindings[i].onLook.messages : mBindings[i].offLook.messages);
    for (int32_t i = 0; i < mBindings.GetCount(); ++i)
        Show(i, on ? mBindings[i].onLook.id : mBindings[i].offLook.id);
}

void LLEDTestView::ShowLook(int32_t binding, int32_t look)
{
    // Both indexes must be in range. Initialize keeps only bindings with at least one look, so
    // look 0 exists for each binding.
    const LEDBinding::Look& l = mBindings[binding].cycledLooks[look];
    Send(l.messages);
    Show(binding, l.id);
    // This records the new position, so a caller must finish with the old look, by LeaveLook,
    // before calling here.
    mSubtest = SingleLook;
    mBindingIndex = binding;
    mLookIndex = look;
}

void LLEDTestView::LeaveLook()
{
    // Switches off the current LED but leaves the position untouched, so the callers can still
    // work out the next look from it.
    const LEDBinding& b = mBindings[mBindingIndex];
    Send(b.offLook.messages);
    Show(mBindingIndex, b.offLook.id);
}

void LLEDTestView::ShowVerification(bool on)
{
    const RCPtr<LControl> panel = FindChildByName(String("manualVerificationTest"));
    if (!panel)
        return;
    // Focus goes to the panel only when it is shown, so that the operator can give the verdict at
    // once.
    panel->SetVisible(on);
    if (on)
        panel->SetFocus(true);
}

void LLEDTestView::Reset()
{
    // Undoes what the current step put on the device or screen. At Start there is nothing to undo,
    // so nothing is sent.
    switch (mSubtest) {
    case SingleLook:
        LeaveLook();
        break;
    case Verification:
        ShowVerification(false);
        break;
    case Start:
        return;
    default:
        break;
    }
    ApplyAll(false);
    mSubtest = Start;
}

NotificationHandlerResultCode LLEDTestView::OnNextSubtest(const RCPtr<LNotificationDistributor>&,
                                                          const ConstRCPtr<LNotification>&)
{
    const int32_t n = mBindings.GetCount();
    // With two bindings of 2 and 1 looks the sequence is Start, AllOn, AllOff, looks (0,0), (0,1),
    // (1,0), then Verification. There a further step forward does nothing.
    switch (mSubtest) {
    case Start:
        ApplyAll(true);
        mSubtest = AllOn;
        break;
    case AllOn:
        ApplyAll(false);
        mSubtest = AllOff;
        break;
    case AllOff:
        // Without bindings there are no single looks, so the verdict follows directly.
        if (n > 0) {
            ShowLook(0, 0);
        } else {
            mSubtest = Verification;
            ShowVerification(true);
        }
        break;
    case SingleLook:
        LeaveLook();
        // Goes through the looks of one binding first, then to the first look of the next binding,
        // and after the last one to the verdict.
        if (mLookIndex + 1 < mBindings[mBindingIndex].cycledLooks.GetCount()) {
            ShowLook(mBindingIndex, mLookIndex + 1);
        } else if (mBindingIndex + 1 < n) {
            ShowLook(mBindingIndex + 1, 0);
        } else {
            ApplyAll(false);
            mSubtest = Verification;
            ShowVerification(true);
        }
        break;
    default:
        break;
    }
    return 1;
}

NotificationHandlerResultCode LLEDTestView::OnPreviousSubtest(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>&)
{
    const int32_t n = mBindings.GetCount();
    // Walks the same sequence backwards. AllOn is the earliest step it reaches; Start is entered
    // again only through Reset.
    switch (mSubtest) {
    case AllOff:
        ApplyAll(true);
        mSubtest = AllOn;
        break;
    case SingleLook:
        LeaveLook();
        if (mLookIndex > 0) {
            ShowLook(mBindingIndex, mLookIndex - 1);
        } else if (mBindingIndex > 0) {
            // Going back into the previous binding lands on its last look: from (1,0), with 2
            // looks in binding 0, to (0,1).
            ShowLook(mBindingIndex - 1, mBindings[mBindingIndex - 1].cycledLooks.GetCount() - 1);
        } else {
            ApplyAll(false);
            mSubtest = AllOff;
        }
        break;
    case Verification:
        ShowVerification(false);
        if (n > 0) {
            // Returns to the last look of the last binding, the step that led to the verdict.
            ShowLook(n - 1, mBindings[n - 1].cycledLooks.GetCount() - 1);
        } else {
            ApplyAll(false);
            mSubtest = AllOff;
        }
        break;
    default:
        break;
    }
    return 1;
}

void LLEDTestView::ResetTestResults()
{
    Reset();
    // Reset returns early at Start, so the panel is hidden here whatever the position was.
    ShowVerification(false);
    LTestModuleView::ResetTestResults();
    if (mEncoderClient)
        mEncoderClient->Start();
}

void LLEDTestView::OnEncoderDecrement()
{
    // Posts to the centre that Initialize subscribed to instead of moving the position here, so
    // OnPreviousSubtest makes the step.
    LNotificationCenter::PostNotification(kPrevious, nullptr, GetDefaultNotificationCenter());
}

void LLEDTestView::OnEncoderIncrement()
{
    LNotificationCenter::PostNotification(kNext, nullptr, GetDefaultNotificationCenter());
}

void LLEDTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    // The subtest handlers return 1, so their notifications end here; the rest go to the base
    // class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LLEDTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Takes the subscription out of the view's own handler, then lets the base class do the same;
    // the caller gets the base class's result.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
