#pragma once

// The system test group page: a tabbed view whose pages are the tests of the
// board's own parts and its serial number, and the group's module in the
// parameter tree.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"

namespace QF {

class LSystemTestsView : public LTabControlTestModuleView, public ISystemTests
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;

    // The group's result as if the serial test were not among its pages:
    // the serial number is scanned only once everything else passed.
    virtual TestResult GetTestResultWithoutSerialTest();

    RCPtr<IMemoryTest> GetMemoryTest() override
    {
        return GetPageTestModule<IMemoryTest>(String("memoryTest"));
    }
    RCPtr<IRTCTest> GetRTCTest() override { return GetPageTestModule<IRTCTest>(String("rtcTest")); }
    RCPtr<ISuperCapTest> GetSuperCapTest() override
    {
        return GetPageTestModule<ISuperCapTest>(String("supercapTest"));
    }
    RCPtr<IVersionTest> GetVersionTest() override
    {
        return GetPageTestModule<IVersionTest>(String("versionTest"));
    }
    RCPtr<IMACTest> GetMACTest() override { return GetPageTestModule<IMACTest>(String("macTest")); }
    RCPtr<ISerialTest> GetSerialTest() override
    {
        return GetPageTestModule<ISerialTest>(String("serialTest"));
    }
};

} // namespace QF
