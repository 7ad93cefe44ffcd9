#include "Application.h"

#include "AssertionRecorder.h"

#include "Application/CursorNames.h"
#include "Application/JuceFrameworkApp.h"
#include "sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST_F(ApplicationObject, CursorNamesGiveTheShellsStandardCursors)
{
    using C = juce::MouseCursor;
    const String lookAlike("UI_CURSOR_DROP_MOVE"); // same characters, not the constant
    struct Case
    {
        const String& name;
        C::StandardCursorType type;
        bool inMap;
    };
    const std::vector<Case> cases = {
        {UI_CURSOR_HAND, C::PointingHandCursor, true},
        {UI_CURSOR_ARROW, C::NormalCursor, true},
        {UI_CURSOR_DEFAULT, C::NormalCursor, true},
        {UI_CURSOR_WAIT, C::WaitCursor, true},
        {UI_CURSOR_NO_DROP, C::DraggingHandCursor, true},
        {UI_CURSOR_SIZE_NWSE, C::TopLeftCornerResizeCursor, true},
        {UI_CURSOR_UP_ARROW, C::TopEdgeResizeCursor, true},
        {UI_CURSOR_HELP, C::NormalCursor, false},
        {UI_CURSOR_APP_STARTING, C::NormalCursor, false},
        {lookAlike, C::NormalCursor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.GetCString());
        qm25ta::AssertionRecorder assertions;
        testing::internal::CaptureStderr();
        const auto* cursor = static_cast<const juce::MouseCursor*>(GetCursor(c.name));
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(cursor, nullptr);
        EXPECT_TRUE(*cursor == c.type);
        EXPECT_EQ(assertions.Has("Application/ApplicationBaseJuce", 863), !c.inMap);
        EXPECT_EQ(err.find("LoadCursor unimplemented"), std::string::npos);
        EXPECT_EQ(cursor, app->GetCurrentCursor()) << "the shell keeps the cursor it hands out";
    }
    EXPECT_FALSE(UI_CURSOR_DEFAULT.SharesBufferWith(UI_CURSOR_ARROW)) << "a name object of its own";
}

TEST_F(ApplicationObject, DropCursorsKeepTheCurrentOneAndSplitOrMagnifierCursorsGiveNone)
{
    const juce::MouseCursor* hand = app->LoadCursor(UI_CURSOR_HAND);
    for (const String* name : {&UI_CURSOR_DROP_COPY, &UI_CURSOR_DROP_MOVE}) {
        const String copy = *name; // a copy is the same name
        testing::internal::CaptureStderr();
        EXPECT_EQ(app->LoadCursor(copy), hand);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "LoadCursor unimplemented\n");
    }
    EXPECT_TRUE(*app->GetCurrentCursor() == juce::MouseCursor::PointingHandCursor);

    const std::vector<std::pair<const String*, int>> none = {
        {&UI_CURSOR_SPLIT_V, 117}, {&UI_CURSOR_SPLIT_H, 122},  {&UI_CURSOR_ROTATE, 127},
        {&UI_CURSOR_MAG, 132},     {&UI_CURSOR_MAG_PLUS, 137}, {&UI_CURSOR_MAG_MINUS, 142}};
    for (const auto& [name, line] : none) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(GetCursor(*name), nullptr) << name->GetCString();
        EXPECT_TRUE(assertions.Has("Main/Application", line)) << name->GetCString();
    }
}

} // namespace
