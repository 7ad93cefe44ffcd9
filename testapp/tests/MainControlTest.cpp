// The main control's side of the device's system parameters: when the
// device communication announces its devices without a list and the engine
// cannot read one, nothing can be tested, so the operator is told why and
// the application ends.

#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/StubApplication.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace QF;

class BoxApp : public qm25ta::StubApplication<BoxApp>
{
public:
    int ShowMessageBox(const String& text, const String& caption, uint32_t style) override
    {
        boxes.push_back(std::string(caption.GetCString()) + ": " + text.GetCString() + " " +
                        std::to_string(style));
        return 0;
    }
    std::vector<std::string> boxes;
};

class ExitRequests : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        if (n && std::strcmp(n->GetName(), "NID_APP_EXIT_REQ") == 0)
            ++count;
    }
    int count = 0;
};

class MainControlDevices : public testing::Test, public qm25ta::StandInEngine
{
protected:
    void SetUp() override
    {
        app = RCPtr<BoxApp>(new BoxApp);
        ASSERT_NO_FATAL_FAILURE(OpenEngine());
        RegisterStandardControls([](const String& key, ControlCreator create) {
            return LControlFactory::Get().RegisterControlClass(key, std::move(create));
        });
        RegisterTestAppControlClasses([](const String& key, ControlCreator create) {
            return LControlFactory::Get().RegisterControlClass(key, std::move(create));
        });
        LControlFactory::Get().RegisterStringTable(
            String((std::string(LControlFactory::Get().GetApplicationName().GetCString()) + "|mainControl")
                       .c_str()),
            LStringTable::Create(
                {{"HARDWARE_CONFIG_ERROR_TITLE", String("Hardware")},
                 {"HARDWARE_CONFIG_ERROR_MESSAGE", String("The device list cannot be read.")}}));
        qm25ta::AssertionRecorder missingDeviceView;
        main = LControl::CreateInstance<LMainControl>(
            nullptr, LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl")));
        ASSERT_TRUE(main);
        exits = RCPtr<ExitRequests>(new ExitRequests);
        exits->Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                         "NID_APP_EXIT_REQ");
    }
    void TearDown() override
    {
        if (exits)
            exits->UnsubscribeAll();
        exits = nullptr;
        main = nullptr;
        SetRootModuleEngineSource(nullptr);
        unready = nullptr;
        engine = nullptr;
        Drain();
        LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
        app = nullptr;
    }
    // An engine that never reached the device communication: it cannot
    // list devices.
    void UseEngineWithoutDevices()
    {
        unready = LRootModuleEngine::Create();
        SetRootModuleEngineSource([this] { return unready; });
        Array<Variant> devices;
        ASSERT_LT(unready->GetRemoteDevices(devices), 0);
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    void Announce(const Variant& value)
    {
        engine->PublishParamValue(ParamDescriptor(-2, Variant()), value);
        Drain();
        Drain(); // the exit request the main control posted
    }

    RCPtr<BoxApp> app;
    RCPtr<LRootModuleEngine> unready;
    RCPtr<LControl> main;
    RCPtr<ExitRequests> exits;
};

TEST_F(MainControlDevices, AReadableDeviceListOrAnAnnouncedValueNeedsNothing)
{
    Announce(Variant()); // the remote search is on: the engine has its list
    UseEngineWithoutDevices();
    Variant yes;
    yes.SetBool(true);
    Announce(yes);
    EXPECT_TRUE(app->boxes.empty());
    EXPECT_EQ(exits->count, 0);
}

TEST_F(MainControlDevices, AnUnreadableDeviceListShowsTheHardwareErrorAndEndsTheApplication)
{
    UseEngineWithoutDevices();
    Announce(Variant());
    EXPECT_EQ(app->boxes, std::vector<std::string>{"Hardware: The device list cannot be read. 16"});
    EXPECT_EQ(exits->count, 1);
}

} // namespace
