#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

namespace QF {

class LAbsoluteControllerTestMultiLookLabel : public LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    using LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel;
};

} // namespace QF
