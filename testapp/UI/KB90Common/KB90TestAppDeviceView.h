#pragma once

// The board's layer of the device view: the system shutdown that the power
// key asks for. The shutdown panel is shown at once; the board powers off
// six seconds later, from the idle pass.

#include "UI/TestAppCommon/TestAppDeviceView.h"

#include <cstdint>
#include <functional>

namespace QF {

class LKB90TestAppDeviceView : public LTestAppDeviceView
{
public:
    LKB90TestAppDeviceView(const RCPtr<LControl>& parent, const String& name);

    void PerformSystemShutdown();
    void ProcessIdle() override;

    bool IsShutdownRequested() const { return mShutdownRequested; }
    bool IsShutdownStarted() const { return mShutdownStarted; }
    // The millisecond counter the delay is measured on (tests inject one).
    void SetMillisecondSource(std::function<uint32_t()> source);

private:
    bool mShutdownRequested = false;
    bool mShutdownStarted = false;
    uint32_t mRequestTime = 0;
    std::function<uint32_t()> mMilliseconds;
};

} // namespace QF
