#pragma once

#include "ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <functional>

namespace QF {

class LMeasurementRenderer;

// What the graphics code needs of the application object: its measurement
// renderer and its millisecond tick. The application installs providers;
// tests install their own (a fake clock drives the renderer's bitmap purge).
RCPtr<LMeasurementRenderer> GetAppMeasurementRenderer();
void SetAppMeasurementRendererProvider(std::function<RCPtr<LMeasurementRenderer>()> provider);
uint32_t GetAppTickCount();
void SetAppTickCountProvider(std::function<uint32_t()> provider); // empty: the monotonic clock
// The power key of the main window; 0 while the application installs none.
int AppPowerButtonPressed();
void SetAppPowerButtonHandler(std::function<int()> handler);

} // namespace QF
