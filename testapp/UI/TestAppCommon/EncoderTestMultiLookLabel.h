#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

class LEncoderTestMultiLookLabel : public QF::LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    using QF::LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel;
};
