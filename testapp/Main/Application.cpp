#include "Application.h"

#include "Application/JuceFrameworkApp.h"
#include "Application/OSWindowJuce.h"
#include "ObjectBase/Assert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace QF {

namespace {

constexpr const char* kFile = "Main/Application";

std::mutex gHookLock;
MessageBoxHook& HookSlot()
{
    static MessageBoxHook hook;
    return hook;
}

MessageBoxHook CurrentHook()
{
    std::lock_guard<std::mutex> lock(gHookLock);
    return HookSlot();
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    {
        std::lock_guard<std::mutex> lock(gHookLock);
        HookSlot() = hook;
    }
    if (!hook) {
        SetStartupAlert(nullptr);
        return;
    }
    // The start-up alert is a plain box with the question icon.
    SetStartupAlert([hook](const String& caption, const String& message) { hook(message, caption, 0x10); });
}

void InstallMessageBoxRecorderFromEnvironment()
{
    if (!std::getenv("QM25TESTAPP_RECORD_MESSAGE_BOXES"))
        return;
    SetMessageBoxHook([](const String& text, const String& caption, uint32_t flags) {
        std::fprintf(stderr, "MessageBox %#x: %s: %s\n", flags, caption.GetCString(), text.GetCString());
        std::fflush(stderr);
        return 0;
    });
}

LApplication::LApplication(const RCPtr<LStringTable>& strings, const String& commandLine)
    : LApplicationBase<LApplication>(strings, commandLine), mSettingsManager(LIniFileManager::Create())
{
}

LApplication::~LApplication()
{
    if (mSettingsManager)
        mSettingsManager->CloseAll();
}

RCPtr<LApplication> LApplication::Create(LControlFactory&, const RCPtr<LStringTable>& strings,
                                         const String& commandLine)
{
    return RCPtr<LApplication>(new LApplication(strings, commandLine));
}

String LApplication::GetPath(int id)
{
    if (id == 5 || id == 6)
        id = 4;
    if (const RCPtr<JuceFrameworkApp<LApplication>>& host = JuceFrameworkApp<LApplication>::Current())
        return host->GetPath(id);
    return GetApplicationPath(id);
}

void* LApplication::OpenSettings(void*& handle, int pathId, const char* fileName, int failureLine)
{
    if (handle)
        return handle;
    String path = GetPath(pathId);
    path.Append(String("/"));
    path.Append(String(fileName));
    if (!mSettingsManager || mSettingsManager->OpenFile(path, GetVersionString(), String(), handle) < 0)
        AssertionFailure(kFile, failureLine);
    return handle;
}

void* LApplication::GetSettingsFile(int kind)
{
    switch (kind) {
    case 0:
        return OpenSettings(mAppSettings, 2, "AppSettings.ini", 505);
    case 1:
        return OpenSettings(mUserSettings, 3, "UserSettings.ini", 518);
    default:
        AssertionFailure(kFile, 522);
        return nullptr;
    }
}

const juce::MouseCursor* LApplication::LoadCursor(const String& name)
{
    // By the constants' own buffers: a look-alike name built from text goes
    // to the shell's map.
    if (name.SharesBufferWith(UI_CURSOR_DROP_MOVE) || name.SharesBufferWith(UI_CURSOR_DROP_COPY)) {
        std::fputs("LoadCursor unimplemented\n", stderr);
        return GetCurrentCursor();
    }
    static const std::pair<const String*, int> kNone[] = {
        {&UI_CURSOR_SPLIT_V, 117}, {&UI_CURSOR_SPLIT_H, 122},  {&UI_CURSOR_ROTATE, 127},
        {&UI_CURSOR_MAG, 132},     {&UI_CURSOR_MAG_PLUS, 137}, {&UI_CURSOR_MAG_MINUS, 142}};
    for (const auto& [constant, line] : kNone) {
        if (name.SharesBufferWith(*constant)) {
            AssertionFailure(kFile, line);
            return nullptr;
        }
    }
    return LApplicationBase<LApplication>::LoadCursor(name);
}

int LApplication::CreateMainWindow(int showMode)
{
    auto* window = new OSWindow;
    window->setName(juce::String(GetWindowClassName()));
    window->setSize(1024, 600);
    const int result = window->CreateRootWindow(3);
    if (result < 0) {
        delete window;
        return result;
    }
    window->Show(showMode);
    return 0;
}

int LApplication::GetDefaultFontSpec(String& face, float& height, int& style)
{
    face = String("DejaVu Sans");
    height = 12.0f;
    style = 0;
    return 0;
}

RectT<int> LApplication::GetMainDisplayArea()
{
    if (const juce::Displays::Display* main =
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
        const juce::Rectangle<int> area = main->userArea;
        return {area.getX(), area.getY(), area.getWidth(), area.getHeight()};
    }
    return {0, 0, 1280, 800};
}

void LApplication::IsKeyDown(int keyCode, bool& held)
{
    held = juce::KeyPress::isKeyCurrentlyDown(keyCode);
}

int LApplication::ShowMessageBox(const String& text, const String& caption, uint32_t flags)
{
    if (MessageBoxHook hook = CurrentHook())
        return hook(text, caption, flags);
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::QuestionIcon,
                                      juce::String::fromUTF8(caption.GetCString()),
                                      juce::String::fromUTF8(text.GetCString()));
    return 0;
}

void LApplication::RunMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void LApplication::QuitMessageLoop()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

} // namespace QF
