#pragma once

// The platform answers of an application object for tests that need one:
// DejaVu Sans 12, a 1280×800 display, no keys held, no settings, message
// boxes answered 0 unseen, and a message loop that returns at once. Tests
// override what they look at.

#include "QFFramework/Application/ApplicationBase.h"
#include "QFFramework/ControlBase/StringTable.h"

namespace qm25ta {

template <class T> class StubApplication : public QF::LApplicationBase<T>
{
public:
    explicit StubApplication(const QF::RCPtr<QF::LStringTable>& strings = QF::LStringTable::Create(),
                             const QF::String& commandLine = QF::String(""))
        : QF::LApplicationBase<T>(strings, commandLine)
    {
    }

    void QuitMessageLoop() override {}
    QF::String GetVersionString() override { return QF::String("1.0.0"); }
    QF::String GetMainControlName() override { return QF::String("main"); }
    int GetDefaultFontSpec(QF::String& face, float& height, int& style) override
    {
        face = QF::String("DejaVu Sans");
        height = 12.0f;
        style = 0;
        return 0;
    }
    QF::RectT<int> GetMainDisplayArea() override { return {0, 0, 1280, 800}; }
    void IsKeyDown(int, bool& held) override { held = false; }
    int ShowMessageBox(const QF::String&, const QF::String&, uint32_t) override { return 0; }
    QF::IIniFileManager* GetIniFileManager() override { return nullptr; }
    void* GetSettingsFile(int) override { return nullptr; }
    void RunMessageLoop() override {}
};

} // namespace qm25ta
