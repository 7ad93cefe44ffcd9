#include "Application.h"

#include "AssertionRecorder.h"

#include "Application/JuceFrameworkApp.h"
#include "sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QF;

// The host with the settings folders (path IDs 2 and 3) in the test's folder.
class FolderHost : public JuceFrameworkApp<LApplication>
{
public:
    String GetPath(int id) override
    {
        if (id == 2 || id == 3)
            return String((qm25::sysroot::root() + (id == 2 ? "/common" : "/user")).c_str());
        return JuceFrameworkApp<LApplication>::GetPath(id);
    }
};

struct ApplicationObject : testing::Test
{
    ApplicationObject()
    {
        JuceFrameworkApp<LApplication>::Current() = host;
        app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    }
    ~ApplicationObject() override
    {
        app = nullptr;
        JuceFrameworkApp<LApplication>::Current() = nullptr;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    RCPtr<FolderHost> host{new FolderHost};
    RCPtr<LApplication> app;
};

TEST_F(ApplicationObject, NamesAndPaths)
{
    EXPECT_STREQ(app->GetVersionString().GetCString(), "1_0_0");
    EXPECT_STREQ(app->GetMainControlName().GetCString(), "mainControl");
    EXPECT_STREQ(LApplication::GetWindowClassName(), "QM25TestAppMainWindowClass");
    EXPECT_EQ(app->GetInitialShowMode(), 3);
    EXPECT_TRUE(app->CanExit());
    const std::string home = app->GetPath(4).GetCString();
    EXPECT_EQ(app->GetPath(5).GetCString(), home);
    EXPECT_EQ(app->GetPath(6).GetCString(), home);
    EXPECT_EQ(app->GetPath(2).GetCString(), qm25::sysroot::root() + "/common") << "through the host";
}

TEST_F(ApplicationObject, SettingsFilesOpenOnceAndUnknownKindsAreRefused)
{
    void* appSettings = app->GetSettingsFile(0);
    ASSERT_NE(appSettings, nullptr);
    EXPECT_EQ(app->GetSettingsFile(0), appSettings) << "opened once";
    void* userSettings = app->GetSettingsFile(1);
    ASSERT_NE(userSettings, nullptr);
    EXPECT_NE(userSettings, appSettings);

    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(app->GetSettingsFile(2), nullptr);
    EXPECT_TRUE(assertions.Has("Main/Application", 522));
}

} // namespace
