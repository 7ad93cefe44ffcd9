#pragma once

// The UI test group page: a tabbed view whose pages are the tests of the
// board's controls, and the group's module in the parameter tree (the pages'
// places in it come from the group interface).

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"

namespace QF {

class LUITestsView : public LTabControlTestModuleView, public IUITests
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;

    RCPtr<ISwitchesTest> GetSwitchesTest() override
    {
        return GetPageTestModule<ISwitchesTest>(String("switchTest"));
    }
    RCPtr<IEncodersTest> GetEncodersTest() override
    {
        return GetPageTestModule<IEncodersTest>(String("encoderTest"));
    }
    RCPtr<IPotsTest> GetPotsTest() override { return GetPageTestModule<IPotsTest>(String("potTest")); }
    RCPtr<ILEDTest> GetLEDTest() override { return GetPageTestModule<ILEDTest>(String("ledTest")); }
    RCPtr<IDisplayTest> GetDisplayTest() override
    {
        return GetPageTestModule<IDisplayTest>(String("displayTest"));
    }
    RCPtr<ICTPTest> GetCTPTest() override { return GetPageTestModule<ICTPTest>(String("ctpTest")); }
    RCPtr<IPlatterTest> GetPlatterTest() override
    {
        return GetPageTestModule<IPlatterTest>(String("platterTest"));
    }
    RCPtr<IWheelDisplayTest> GetWheelDisplayTest() override
    {
        return GetPageTestModule<IWheelDisplayTest>(String("wheelDisplayTest"));
    }
};

} // namespace QF
