#pragma once

// The device's front-panel controls as the MIDI test pages test them: for
// each control, the label that shows it (a path of control names below the
// page) and the MIDI messages that label must see. The device reports its
// controls on channel 1; the tables are fixed here, nothing reads them from
// a file.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

struct MidiInputTestBinding
{
    StringArrayT controlPath;
    // Entry i: the messages the label expects as its input step i.
    Array<Array<MidiMessage>> midiIn;
    Array<MidiMessage> ignorePrefixes;
    Array<MidiMessage> midiOut1;      // sent when the control passed (its LED on)
    Array<MidiMessage> midiOut0;      // sent while untested and on leaving (LED off)
    int32_t encoderStepCount = 0;     // 0: the encoder label's default
    int32_t encoderValueEncoding = 0; // how an encoder's value byte reads as a step
};
using MidiInputTestBindings = Array<MidiInputTestBinding>;

// kind 0 notes, 1 control change; polarity 1: the first input is the press.
MidiInputTestBinding MakeSwitchBinding(const StringArrayT& path, int32_t kind, int32_t polarity,
                                       int32_t channel, int32_t number);
MidiInputTestBinding MakeControllerBinding(const StringArrayT& path, int32_t channel, int32_t controller);
MidiInputTestBinding MakeFourteenBitControllerBinding(const StringArrayT& path, int32_t channel, int32_t msb,
                                                      int32_t lsb);
MidiInputTestBinding MakePlatterPotBinding(const StringArrayT& path, int32_t channel, int32_t msb,
                                           int32_t lsb, const StringArrayT& ignoreTexts);
MidiInputTestBinding MakePlatterTouchBinding(const StringArrayT& path, int32_t channel, int32_t note,
                                             const StringArrayT& ignoreTexts);

// Each empties its output, then appends its rows in order.
void FillSwitchesTestBindings(MidiInputTestBindings& out);
void FillPotsTestBindings(MidiInputTestBindings& out);
void FillEncodersTestBindings(MidiInputTestBindings& out);
void FillPlatterTestBindings(MidiInputTestBindings& out);

} // namespace QF
