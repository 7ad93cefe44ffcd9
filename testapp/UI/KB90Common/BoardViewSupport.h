#pragma once

// Small pieces the board's test views share: their texts, the encoder
// messages their string tables name, and the hand-over of encoder steps
// from the MIDI delivery thread to the GUI thread.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

namespace QF {

// The control's string, then the application's, else the key itself, so a
// missing text still says what is meant.
String LocalizedText(const LControl& control, const char* key);
void ShowLocalizedText(const RCPtr<LControl>& label, const LControl& owner, const char* key);

// Both encoder texts of the view's string table, decoded; false (both left
// empty) unless both are present and decode, so a half-configured encoder
// moves nothing.
bool ReadEncoderMessages(const LControl& view, MidiMessage& decrease, MidiMessage& increase);

// Focus gained (1), lost (-1) or neither (0) between two condition sets.
int FocusChange(const RCPtr<LConditionsParam>& conditions);

// Encoder steps are posted to the GUI thread under this name with the view
// as payload; the view acts on the ones that carry itself.
extern const char* const kNID_BOARD_VIEW_ENCODER_DECREASED;
extern const char* const kNID_BOARD_VIEW_ENCODER_INCREASED;
void PostEncoderStep(LRefCountedObject* view, bool increase);

// +1 for a posted step up, -1 for a step down, 0 for a step of another view.
int EncoderStepOf(const ConstRCPtr<LNotification>& notification, const LRefCountedObject* view);

// An encoder listens only while its view has the focus; `viewName` names
// the view in the trace.
void FollowFocusWithEncoder(const RCPtr<LConditionsParam>& conditions,
                            const RCPtr<LEncoderMidiClient>& client, const char* viewName);

// The encoder client holds its view: that reference counts as contained
// from when the client is made until the view lets it go.
void HoldEncoderBackReference(LRefCountedObject& view, bool& holds);
void ReleaseEncoder(LRefCountedObject& view, const RCPtr<LEncoderMidiClient>& client, bool& holds);

// Writes a view's verdict or state to its parameter through the main
// control; without one there is nowhere to write, which the caller's line
// (in `file`) is asserted for.
void WriteParamInt8(LControl& view, int32_t paramId, int8_t value, const char* file, int line);

} // namespace QF
