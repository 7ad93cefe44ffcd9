/*
 * Serves the board's views with texts, encoder handling and parameter writes, as free functions
 * that keep no state of their own. An encoder step takes two hops: PostEncoderStep sends it to the
 * default notification centre with its view as payload, and EncoderStepOf turns the notification
 * back into a direction for that view alone. Focus starts and stops the encoder client, and a flag
 * owned by the caller pairs HoldEncoderBackReference with ReleaseEncoder.
 */
#include "UI/KB90Common/BoardViewSupport.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstring>

namespace QF {

const char* const kNID_BOARD_VIEW_ENCODER_DECREASED = "NID_BOARD_VIEW_ENCODER_DECREASED";
const char* const kNID_BOARD_VIEW_ENCODER_INCREASED = "NID_BOARD_VIEW_ENCODER_INCREASED";

String LocalizedText(const LControl& control, const char* key)
{
    String text;
    if (const RCPtr<LStringTable> table = control.GetStringTable())
        if (table->Lookup(key, text))
            return text;
    text = LFrameworkApp::GetString(key);
    return text.IsEmpty() ? String(key) : text;
}

// The label's own string table wins; only when it lacks the key does the search go on to the
// owner's table, the application's strings and the key itself.
void ShowLocalizedText(const RCPtr<LControl>& label, const LControl& owner, const char* key)
{
    if (!label)
        return;
    String text;
    const RCPtr<LStringTable> table = label->GetStringTable();
    if (!(table && table->Lookup(key, text)))
        text = LocalizedText(owner, key);
    label->SetText(text);
}

bool ReadEncoderMessages(const LControl& view, MidiMessage& decrease, MidiMessage& increase)
{
    // Cleared first, so that an early return leaves nothing of the caller's old messages behind.
    decrease = MidiMessage();
    increase = MidiMessage();
    const RCPtr<LStringTable> table = view.GetStringTable();
    if (!table)
        return false;
    String down, up;
    table->Lookup("ENCODER_VALUE_DECREASED_MESSAGE", down);
    table->Lookup("ENCODER_VALUE_INCREASED_MESSAGE", up);
    if (down.IsEmpty() || up.IsEmpty())
        return false;
    decrease = MidiMessage(down);
    increase = MidiMessage(up);
    // A text that decodes to nothing would be an empty prefix, which every
    // message matches: the encoder would step on any traffic.
    if (decrease.GetCount() == 0 || increase.GetCount() == 0) {
        decrease = MidiMessage();
        increase = MidiMessage();
        return false;
    }
    return true;
}

int FocusChange(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions)
        return 0;
    const uint32_t was = conditions->previousConditions;
    const uint32_t is = conditions->conditions;
    // A gain in either of the bits 0x1 and 0x2 is tested first and outweighs a loss in the other:
    // from 0x1 to 0x2 gives 1, from 0x1 to 0 gives -1.
    const bool gained = ((is & 0x1) && !(was & 0x1)) || ((is & 0x2) && !(was & 0x2));
    if (gained)
        return 1;
    const bool lost = (!(is & 0x1) && (was & 0x1)) || (!(is & 0x2) && (was & 0x2));
    return lost ? -1 : 0;
}

void PostEncoderStep(LRefCountedObject* view, bool increase)
{
    LNotificationCenter::PostNotification(increase ? kNID_BOARD_VIEW_ENCODER_INCREASED
                                                   : kNID_BOARD_VIEW_ENCODER_DECREASED,
                                          RCPtr<LRefCountedObject>(view), GetDefaultNotificationCenter());
}

int EncoderStepOf(const ConstRCPtr<LNotification>& notification, const LRefCountedObject* view)
{
    if (!notification || notification->GetPayload().Get() != view)
        return 0;
    // Any name but the increase counts as a step down, so call this only for the two encoder
    // notifications.
    return std::strcmp(notification->GetName(), kNID_BOARD_VIEW_ENCODER_INCREASED) == 0 ? 1 : -1;
}

void FollowFocusWithEncoder(const RCPtr<LConditionsParam>& conditions,
                            const RCPtr<LEncoderMidiClient>& client, const char* viewName)
{
    const int change = FocusChange(conditions);
    if (change > 0 && client) {
        gDebugTracer.TraceLine(-1, "%s starts listening to encoder", viewName);
        client->Start();
    } else if (change < 0 && client) {
        gDebugTracer.TraceLine(-1, "%s stops listening to encoder", viewName);
        client->Stop();
    }
}

// Must run once per client: a second call would raise the count again, while ReleaseEncoder lowers
// it only once.
void HoldEncoderBackReference(LRefCountedObject& view, bool& holds)
{
    view.AdjustContainedRefCount(+1);
    holds = true;
}

void ReleaseEncoder(LRefCountedObject& view, const RCPtr<LEncoderMidiClient>& client, bool& holds)
{
    if (client)
        client->SetCallbackReceiver(nullptr);
    // The flag makes a repeated release harmless to the count: the second call finds it false and
    // lowers nothing.
    if (holds) {
        holds = false;
        view.AdjustContainedRefCount(-1);
    }
}

void WriteParamInt8(LControl& view, int32_t paramId, int8_t value, const char* file, int line)
{
    auto* main = dynamic_cast<LMainControl*>(view.GetTopLevelControl().Get());
    if (!main) {
        AssertionFailure(file, line);
        return;
    }
    Variant v;
    v.SetInt8(value);
    main->OnValueChangedInternal(ParamDescriptor(paramId, Variant()), v);
}

} // namespace QF
