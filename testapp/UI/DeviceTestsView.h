#pragma once

// The device test group page: a tabbed view whose pages are the tests of the
// board's connectors, and the group's module in the parameter tree.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"

namespace QF {

class LDeviceTestsView : public LTabControlTestModuleView, public IDeviceTests
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;

    RCPtr<IIOTests> GetIOTests() override { return GetPageTestModule<IIOTests>(String("ioTest")); }
    RCPtr<IRemoteControlTest> GetRemoteControlTest() override
    {
        return GetPageTestModule<IRemoteControlTest>(String("remoteStartTest"));
    }
    RCPtr<IMediaTests> GetMediaTests() override
    {
        return GetPageTestModule<IMediaTests>(String("mediaTest"));
    }
    RCPtr<IAudioOutTest> GetAudioOutTest() override
    {
        return GetPageTestModule<IAudioOutTest>(String("audioOutTest"));
    }
};

} // namespace QF
