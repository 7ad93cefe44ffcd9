#pragma once

// Which buttons select which RGB LED on the calibration page, and the
// messages that page needs. Built once from the board's table.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <vector>

namespace QF {

struct RGBLEDSelectionMapping
{
    int8_t bank = 0;
    int8_t led = 0;
    // Prefixes of the messages of the button that selects this LED.
    Array<MidiMessage> buttonMessages;
    // Slash-separated path of the page's control.
    String controlPath;
};

class RGBLEDCalibrationConfiguration
{
public:
    static RGBLEDCalibrationConfiguration& Get();

    MidiMessage GetFirstEncoderPrefix() const { return mFirstEncoderPrefix; }
    MidiMessage GetSecondEncoderPrefix() const { return mSecondEncoderPrefix; }
    std::vector<RGBLEDSelectionMapping> GetSelectionMappings() const { return mSelectionMappings; }
    Array<MidiMessage> GetAllOffMessages() const { return mAllOffMessages; }
    bool GetStoreBeforeBrightnessChange() const { return mStoreBeforeBrightnessChange; }

    MidiMessage mFirstEncoderPrefix;
    MidiMessage mSecondEncoderPrefix;
    std::vector<RGBLEDSelectionMapping> mSelectionMappings;
    Array<MidiMessage> mAllOffMessages;
    bool mStoreBeforeBrightnessChange = true;
};

} // namespace QF
