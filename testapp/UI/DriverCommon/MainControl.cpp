#include "DriverCommon/MainControl.h"

#include "Controls/Panel.h"
#include "Debug/DebugTracer.h"
#include "DeviceView.h"
#include "ObjectBase/Assert.h"
#include "ObjectBase/Exception.h"

#include <stdexcept>

namespace QF {

namespace {
constexpr const char* kFile = "UI/DriverCommon/MainControl";
} // namespace

LMainControl::~LMainControl()
{
    mDeviceSelector = nullptr;
    mStatusView = nullptr;
    mDeviceView = nullptr;
}

QFRESULT LMainControl::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    try {
        const RCPtr<LControl> device = FindChildByName(String("viewDevice"));
        mDeviceView = RCPtr<LDeviceView>(dynamic_cast<LDeviceView*>(device.Get()));
        if (!mDeviceView)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error",
                                                    "Null Pointer : LMainControl couldn't find viewDevice",
                                                    kFile, 120)
                                  .c_str());
        for (auto [name, member] :
             {std::pair{"viewStatus", &mStatusView}, {"panelDeviceSelector", &mDeviceSelector}}) {
            const RCPtr<LControl> child = FindChildByName(String(name));
            *member = RCPtr<LPanel>(dynamic_cast<LPanel*>(child.Get()));
        }
    } catch (const std::runtime_error& e) {
        // A skin without the device view still starts; the power key then
        // finds nothing to shut down.
        gDebugTracer.TraceLine(1, "%s", e.what());
        AssertionFailure(kFile, 141);
    }
    return result;
}

RCPtr<LDeviceView> LMainControl::GetDeviceView() const
{
    return mDeviceView;
}

} // namespace QF
