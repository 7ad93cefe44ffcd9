/*
 * Provides a test fixture in which encoder messages and clicks travel through real controls to the
 * engine's parameters. SetUp opens the engine, then the MIDI ports, and then prepares the main
 * descriptor. A test hangs its view descriptors under that, calls Create and Attach in this order,
 * and drives the views with Turn, Click or Verdict. Queued notifications are handled when the test
 * thread drains them, so a test drains before it checks a result.
 */
#pragma once

// The surroundings a board test view needs, as on the player: the engine on
// the device-control stand-in (so verdicts round-trip through the parameter
// tree), the board's encoder on a virtual surface port, and a main control
// under a root window holding the views a test builds.

#include "tests/support/AnsweringMidiDevices.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/VirtualMidiPorts.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "Engine/TestAppCommon/TestModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm25ta {

// The results a module announces, in order.
class ResultRecorder : public QF::LNotificationClient
{
public:
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>&,
                             const QF::ConstRCPtr<QF::LNotification>& n) override
    {
        // A payload of another type is recorded as -1, so an unexpected announcement still shows
        // in the list.
        auto* data = dynamic_cast<const QF::LTestResultNotificationData*>(n->GetPayload().Get());
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(data ? static_cast<int>(data->mResult) : -1);
    }
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        // Swapping under the lock empties the store, so each result is handed out once and none is
        // lost between copying and clearing.
        out.swap(received);
        return out;
    }

private:
    std::mutex mutex;
    std::vector<int> received;
};

// The values the engine announces for one parameter, in order.
class ParamChangeRecorder : public QF::LNotificationClient
{
public:
    explicit ParamChangeRecorder(int32_t id) : mId(id) {}
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>&,
                             const QF::ConstRCPtr<QF::LNotification>& n) override
    {
        // Other payload types and other parameters are skipped. The list has no lock, so it must
        // be read on the thread that delivers the notifications.
        if (auto* pair = dynamic_cast<const ParamChangePayload*>(n->GetPayload().Get()))
            if (pair->first.ParamID == mId)
                values.push_back(pair->second.ToInt8());
    }
    std::vector<int> values;

private:
    int32_t mId;
};

class BoardViewHarness : public testing::Test, public VirtualMidiPorts, public StandInEngine
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only leaves that helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());

        ASSERT_NO_FATAL_FAILURE(OpenMidi({{"Surface", 0}, {"Fence", -1}}));
        RegisterProgramControls();
        mainDescriptor =
            QF::LControlDescriptor::Create(QF::String("TestApp.MainControl"), QF::String("mainControl"));
    }
    void TearDown() override
    {
        // There is no window when the test never called Create. The tree is detached and released
        // first, while the MIDI ports and the engine are still there for its views.
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        CloseMidi();
        CloseEngine();
        // Handles what is still queued, so it does not reach the next test.
        Drain();
        // The factory is shared by the whole process; without this, string tables from
        // EncoderTexts would carry over into later tests.
        QF::LControlFactory::Get().Clear();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }

    static void Drain() { QF::GetDefaultNotificationCenter()->ProcessNotifications(true); }
    static bool DrainUntil(const std::function<bool()>& done)
    {
        // Drains on each poll, because a condition that waits for a notification handler could not
        // come true by waiting alone.
        return WaitFor([&] {
            Drain();
            return done();
        });
    }

    // The first parameter of the engine's module of type T.
    template <class T> int32_t FirstIdOf()
    {
        // Tries each id in the engine's range and skips those without an owner. The result is the
        // first id of the module found, not the id that led to it. When no module is a T, the test
        // is marked as failed but goes on with 0.
        const QF::RCPtr<LRootModule> root = engine->GetRootModule();
        for (int32_t i = 0; root && i < LRootModuleEngine::kParamCount; ++i) {
            const QF::RCPtr<LParameterizedModule> owner = root->FindModule(engine->GetFirstParamId() + i);
            if (owner && dynamic_cast<T*>(owner.Get()))
                return owner->GetFirstParamID();
        }
        ADD_FAILURE() << "no such module";
        return 0;
    }
    int8_t EngineValue(int32_t id)
    {
        QF::Variant value;
        engine->GetDeviceParamValue(QF::ParamDescriptor(id, QF::Variant()), value);
        return value.ToInt8();
    }

    // A manual verification panel under parent.
    static void AddVerdictPanel(const QF::RCPtr<QF::LControlDescriptor>& parent)
    {
        // Verdict looks up the panel and its buttons by these names, so both places must change
        // together.
        auto verdict =
            LooksDescriptor("TestApp.ManualVerificationTest", "manualVerificationTest", {}, 1, {}, parent);
        LooksDescriptor("Framework.Button", "passButton", {}, 1, {}, verdict);
        LooksDescriptor("Framework.Button", "failButton", {}, 1, {}, verdict);
    }
    static void Click(const QF::RCPtr<QF::LControl>& control)
    {
        control->Post(QF::LNotification::Create("NID_LEFT_CLICK"));
    }
    static void Verdict(const QF::RCPtr<QF::LControl>& view, bool pass)
    {
        Click(view->FindChildByName(QF::String("manualVerificationTest"))
                  ->FindChildByName(QF::String(pass ? "passButton" : "failButton")));
    }
    // The encoder texts a view's string table gives (parent class | name).
    static void EncoderTexts(const char* key, const char* decrease, const char* increase)
    {
        // A null text leaves its key out of the table, which differs from registering an empty
        // message.
        QF::LStringTable::Map strings;
        if (decrease)
            strings["ENCODER_VALUE_DECREASED_MESSAGE"] = QF::String(decrease);
        if (increase)
            strings["ENCODER_VALUE_INCREASED_MESSAGE"] = QF::String(increase);
        QF::LControlFactory::Get().RegisterStringTable(QF::String(key), QF::LStringTable::Create(strings));
    }

    void Create()
    {
        window = QF::LRootWindow::Create();
        // The control is not yet in the window; a test can find controls or subscribe recorders
        // before it calls Attach.
        main = QF::LControl::CreateInstance<QF::LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
    }
    void Attach()
    {
        window->SetRootControl(main);
        Drain();
    }
    static void Focus(const QF::RCPtr<QF::LControl>& view, bool on)
    {
        // Exactly one of the two numbers is 1: focus on passes (0, 1), focus off passes (1, 0).
        view->OnConditionsChanged(
            QF::RCPtr<QF::LConditionsParam>(new QF::LConditionsParam(on ? 0 : 1, on ? 1 : 0, {})));
    }
    // Turns the encoder one step (B0 06 7F down, B0 06 01 up); returns once
    // the view has handled it on the GUI thread.
    void Turn(bool up)
    {
        // Read before anything is injected, so a fence message handled at once still counts: with
        // 4 seen here, the wait ends at 5.
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Surface", up ? AnsweringMidiDevices::Bytes{0xB0, 0x06, 0x01}
                                               : AnsweringMidiDevices::Bytes{0xB0, 0x06, 0x7F}));
        // Sent behind the turn, so its arrival is taken as the sign that the turn has passed the
        // MIDI side. The drain below then runs the view's part on this thread.
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(WaitFor([&] { return fence->seen > before; }));
        Drain();
    }

    QF::RCPtr<QF::LControlDescriptor> mainDescriptor;
    // Both stay null until Create.
    QF::RCPtr<QF::LRootWindow> window;
    QF::RCPtr<QF::LControl> main;
};

} // namespace qm25ta
