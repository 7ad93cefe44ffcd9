#pragma once

// This board's front panel as the LED tests see it.

#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class LEDTestConfiguration;
class RGBLEDCalibrationConfiguration;

namespace KB90 {

void FillLEDTestConfiguration(LEDTestConfiguration& configuration);
void FillRGBLEDCalibrationConfiguration(RGBLEDCalibrationConfiguration& configuration);

// Thin helpers for board code: a binding under "ledGroup".
void AddLEDBinding(LEDTestConfiguration& configuration, const char* controlName, int note);
void AddRGBLEDBinding(LEDTestConfiguration& configuration, const char* controlName, int led,
                      bool includeWhite);

} // namespace KB90
} // namespace QF
