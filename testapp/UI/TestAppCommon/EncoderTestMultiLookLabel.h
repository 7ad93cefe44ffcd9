#pragma once

// The encoder form of the hardware-control label; the MIDI test page sets
// its step count and value encoding from the encoder's binding.

#include "TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

class LEncoderTestMultiLookLabel : public QF::LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    using QF::LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel;

    // 0 keeps the default of 20 steps each way.
    void SetStepCount(int32_t count) { mStepCount = count == 0 ? 20 : count; }
    int32_t GetStepCount() const { return mStepCount; }
    void SetEncoding(int32_t encoding) { mEncoding = encoding; }
    int32_t GetEncoding() const { return mEncoding; }

private:
    int32_t mStepCount = 20;
    int32_t mEncoding = 0;
};
