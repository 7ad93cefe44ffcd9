// The test application's skin classes: every type name of the table creates
// its class, in table order and after the framework's names.

#include "tests/support/AssertionRecorder.h"

#include "Main/ControlClassRegistration.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "UI/KB90Common/ShutdownPanel.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "UI/TestAppCommon/MidiTestSequenceView.h"
#include "UI/TestAppCommon/TestSequenceView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabelTraits.h"

#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Controls/MultiStateButton.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/TabControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace QF;

// A dynamic_cast of a null pointer gives null, so the answer for a missing control is false.
// Objects of classes derived from T are accepted too, so telling a base from its subclass takes a
// second, negated check.
template <class T> bool Is(LControl* c)
{
    return dynamic_cast<T*>(c) != nullptr;
}

struct ControlRegistration : testing::Test
{
    ControlRegistration()
    {
        // The name is recorded before the factory is asked, so names lists what the table offers
        // whether or not the factory accepts it. The factory's result goes back to the table walk
        // unchanged.
        RegisterTestAppControlClasses([this](const String& key, ControlCreator create) {
            names.push_back(key.GetCString());
            return factory.RegisterControlClass(key, std::move(create));
        });
    }
    // Creates the control without a parent and under the fixed name "made", which the tests read
    // back to see that the descriptor reached the control.
    RCPtr<LControl> Make(const char* key)
    {
        return factory.CreateChildControl(LControlDescriptor::Create(String(key), String("made")), nullptr);
    }

    // Each test gets a factory of its own, so these registrations do not mix with those in the
    // shared LControlFactory::Get().
    LControlFactory factory;
    std::vector<std::string> names;
};

TEST_F(ControlRegistration, EveryTypeNameOnceInTableOrder)
{
    // Stops the test on a wrong count, because front(), back() and the index below must not run on
    // an empty list.
    ASSERT_EQ(names.size(), 119u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 119u) << "no name twice";
    EXPECT_EQ(names.front(), "TestApp.MultiStateLabel.TestLabel");
    EXPECT_EQ(names[1], "TestApp.MultiStateButton.TestAppStatusButton");
    EXPECT_EQ(names.back(), "TestApp.Calibration.RGBLEDsCalibrationView");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], GetTestAppControlClassName(i));
    // Valid indices run from 0 to 118; the first index past the table answers null instead of a
    // name.
    EXPECT_EQ(GetTestAppControlClassName(119), nullptr);
}

TEST_F(ControlRegistration, TypeNamesCreateTheirClasses)
{
    struct Case
    {
        const char* key;
        // A std::function holds both the plain Is instances and the lambdas that combine two
        // checks.
        std::function<bool(LControl*)> isClass;
    };
    const Case cases[] = {
        // Two names that differ only in letter case are two classes.
        {"Testapp.HardwareControl.Led.Single", &Is<LMidiCommunicatingTestModuleMultiLookLabel>},
        {"TestApp.HardwareControl.LED.Single",
         [](LControl* c) {
             // Is also accepts derived classes, so the negated half is what rules out the class
             // registered under the other spelling.
             return Is<LMultiLookLabel>(c) && !Is<LMidiCommunicatingTestModuleMultiLookLabel>(c);
         }},
        {"Framework.ProgressBar.ActiveOverlay", &Is<LPanel>},
        {"TestApp.UI.EncoderView",
         [](LControl* c) {
             // Instances of one template with different arguments are different types, so this
             // also catches a view registered with the wrong test interface.
             return Is<LMidiTestSequenceView<IEncodersTest>>(c) && !Is<LMidiTestSequenceView<IPotsTest>>(c);
         }},
        {"TestApp.MultiStateLabel.TestLabel", &Is<LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>>},
        {"TestApp.MultiStateButton.TestAppStatusButton", &Is<LMultiStateButton>},
        {"TestApp.CalibrationPage.TabControl", &Is<LTabControl>},
        {"TestApp.HardwareControl.Slider", &Is<LAbsoluteControllerTestMultiLookLabel>},
        {"TestApp.HardwareControl.Encoder", &Is<LEncoderTestMultiLookLabel>},
        {"TestApp.MainControl", &Is<LMainControl>},
        {"TestApp.ShutdownPanel", &Is<LShutdownPanel>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const RCPtr<LControl> control = Make(c.key);
        // Leaves the whole test on a null control, since the checks below dereference it.
        ASSERT_TRUE(control);
        EXPECT_TRUE(c.isClass(control.Get()));
        EXPECT_TRUE(control->IsCreated());
        EXPECT_STREQ(control->GetName().GetCString(), "made");
    }
    // The device view cannot start without its tab control and reset button.
    {
        // Stays empty when nothing is thrown, so the comparison below also fails if the view
        // starts after all.
        std::string thrown;
        try {
            Make("TestApp.DeviceView");
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        // The full text is compared, including the source name and line number, so moving that
        // check in its source file changes the expected string.
        EXPECT_EQ(thrown, "Runtime Error : Null Pointer : Failed to find tab control :  : "
                          "UI/TestAppCommon/TabControlTestModuleView : Line 32");
    }
    // The test pages need their skin's children and tests; bare, only their
    // own set-up can fail, and it names them.
    for (const char* key :
         {"TestApp.Device.IOTestView", "TestApp.System.MemoryTest", "TestApp.Device.MediaTestView"}) {
        SCOPED_TRACE(key);
        std::string thrown;
        try {
            Make(key);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        // Only the part naming the source is searched for, as the three pages may fail at
        // different places in it. An empty string has no match, so a page that throws nothing
        // fails here too.
        EXPECT_NE(thrown.find("UI/TestAppCommon/TestSequenceView"), std::string::npos) << thrown;
    }
    // So does the system information page, which cannot show without its label.
    {
        std::string thrown;
        try {
            Make("TestApp.Diagnostic.SystemInfoView");
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        EXPECT_NE(thrown.find("Cannot find child systemInfoLabel"), std::string::npos) << thrown;
    }
    // What the failed lookup writes to stderr is captured and dropped, so it neither clutters the
    // test output nor is checked.
    testing::internal::CaptureStderr();
    const RCPtr<LControl> unknown = Make("testapp.devicEView");
    testing::internal::GetCapturedStderr();
    // Holds for a null result as well as for a control of another class; only a device view would
    // break it.
    EXPECT_FALSE(Is<LDeviceView>(unknown.Get())) << "names are exact";
}

TEST(ControlRegistrationRules, ARefusedNameIsSkippedAndAnEarlierCreatorStays)
{
    LControlFactory factory;
    // An LPanel takes the name before the table runs, so the control made later shows which of the
    // two creators won.
    factory.RegisterControlClass(String("TestApp.DeviceView"), &LControl::CreateInstance<LPanel>);
    size_t offered = 0;
    RegisterTestAppControlClasses([&](const String& key, ControlCreator create) {
        // Counted before the refusal below, so the refused name is included in the total of 119.
        ++offered;
        if (key == "TestApp.UITestPage")
            return QF_E_FAIL;
        return factory.RegisterControlClass(key, std::move(create));
    });
    EXPECT_EQ(offered, 119u) << "a refusal does not stop the table";
    const RCPtr<LControl> view = factory.CreateChildControl(
        LControlDescriptor::Create(String("TestApp.DeviceView"), String("v")), nullptr);
    // Needed before the next check, which a null view would pass without proving anything.
    ASSERT_TRUE(view);
    EXPECT_FALSE(Is<LDeviceView>(view.Get())) << "the first creator of a name stays";
}

// A control whose every set-up step fails.
struct FailingSteps : LPanel
{
    using LPanel::LPanel;
    // The base does the real work and only the reported result is a failure, so the control stays
    // usable while its creator sees an error.
    QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& d) override
    {
        LPanel::ApplyDescriptor(d);
        return QF_E_FAIL;
    }
    QFRESULT CreateChildren(const RCPtr<LControlDescriptor>&) override { return QF_E_FAIL; }
    QFRESULT Initialize() override
    {
        LPanel::Initialize();
        return QF_E_FAIL;
    }
    // The flag records that this step was reached even though other set-up steps reported failure.
    QFRESULT OnCreated() override
    {
        onCreatedRan = true;
        return QF_E_FAIL;
    }
    bool onCreatedRan = false;
};

TEST(ControlRegistrationRules, FailingSetUpStepsAreLoggedAndTheControlStillComesBack)
{
    // Must exist before the control is created, because the assertions are raised during
    // CreateInstance.
    qm25ta::AssertionRecorder assertions;
    const RCPtr<LControl> control = LControl::CreateInstance<FailingSteps>(
        nullptr, LControlDescriptor::Create(String("x"), String("failing")));
    ASSERT_TRUE(control);
    // Four overrides fail and four assertion lines are expected. They are line numbers in the
    // control base's source, so an edit above them there means updating this list.
    for (int line : {77, 78, 79, 80})
        EXPECT_TRUE(assertions.Has("ControlBase/Control", line)) << line;
    EXPECT_TRUE(static_cast<FailingSteps*>(control.Get())->onCreatedRan);
    EXPECT_TRUE(control->IsCreated());
}

} // namespace
