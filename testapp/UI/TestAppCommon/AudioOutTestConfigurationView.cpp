/*
 * Plays a test signal while the page is visible and lets the operator choose its outputs and type.
 * Initialize creates the engine and subscribes one handler to each of the two controls. When the
 * page appears, OnConditionsChanged starts the engine with the configuration picked by the module
 * index, then calls both handlers itself so that the engine takes over what the controls show.
 * Later changes reach the same handlers through ReceiveNotification. The page's result comes from
 * the verdict child that CollectSubModules reports, not from the engine.
 */
#include "UI/TestAppCommon/AudioOutTestConfigurationView.h"

#include "QFFramework/Controls/ComboBox.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <new>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/AudioOutTestConfigurationView";

// Does not return, so callers can use the pointer they tested straight after the check.
[[noreturn]] void ThrowNullPointer(const char* text, int line)
{
    ThrowRuntimeError(
        BuildExceptionMessage("Runtime Error", (std::string("Null Pointer : ") + text).c_str(), kFile, line)
            .c_str());
}
} // namespace

LAudioOutTestConfigurationView::~LAudioOutTestConfigurationView()
{
    // Hiding the page normally stops the signal; this covers a view destroyed while still visible.
    // The engine is null if Initialize did not get that far.
    if (mEngine)
        mEngine->Stop();
}

QFRESULT LAudioOutTestConfigurationView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // With nothrow, a failed allocation gives null and so ends in the same exception as the other
    // missing parts.
    mNotificationHandler = new (std::nothrow) LNotificationHandler<LAudioOutTestConfigurationView>(this);
    if (!mNotificationHandler)
        ThrowNullPointer("Cannot create notification handler", 71);
    mEngine = LAudioSignalOutTestEngine::Create();
    if (!mEngine)
        ThrowNullPointer("Cannot create audio signal out test engine", 74);
    const RCPtr<LControl> panel = FindChildByName(String("outputChannelSelectPanel"));
    // The cast gives null for a missing child and for one of another class, so the single check
    // below covers both. This panel is required, unlike the signal-type box.
    mOutputSelectPanel = RCPtr<LOutputSelectPanel>(dynamic_cast<LOutputSelectPanel*>(panel.Get()));
    if (!mOutputSelectPanel)
        ThrowNullPointer("Failed to find outputChannelSelectPanel", 77);
    QFRESULT subscribed =
        mNotificationHandler->Subscribe(&LAudioOutTestConfigurationView::OnOutputSelectionChanged,
                                        RCPtr<LNotificationDistributor>(mOutputSelectPanel.Get()),
                                        InternNotificationName("NID_OUTPUT_SELECTION_CHANGED"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 78);
    const RCPtr<LControl> box = FindChildByName(String("signalTypeComboBox"));
    mSignalTypeComboBox = RCPtr<LComboBox>(dynamic_cast<LComboBox*>(box.Get()));
    // The box is optional: without it the view still initialises, and OnSignalTypeChanged leaves
    // the engine's signal type alone.
    if (!mSignalTypeComboBox)
        return result;
    // New entries go after those already in the box. With 2 present, the sine wave gets index 2
    // and the noise index 3, which is why the type is stored in the item and not taken from its
    // index.
    const int32_t end = mSignalTypeComboBox->GetItemCount();
    mSignalTypeComboBox->InsertItem(end,
                                    RCPtr<LTaggableObject>(new LSignalTypeItemData(0, String("Sine wave"))));
    mSignalTypeComboBox->InsertItem(
        end + 1, RCPtr<LTaggableObject>(new LSignalTypeItemData(1, String("White noise"))));
    // The engine is not told here; it gets the selected type when the page becomes visible.
    mSignalTypeComboBox->SetSelectedIndex(0);
    subscribed = mNotificationHandler->Subscribe(&LAudioOutTestConfigurationView::OnSignalTypeChanged,
                                                 RCPtr<LNotificationDistributor>(mSignalTypeComboBox.Get()),
                                                 InternNotificationName("NID_SELECTION_CHANGE"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 86);
    return result;
}

void LAudioOutTestConfigurationView::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    // OnConditionsChanged reads this when the page is shown, so it must be set before then;
    // otherwise configuration 0 is played.
    mModuleIndex = index;
    IAudioOutTestConfiguration::Init(parent, firstParamId, index);
}

RCPtr<IManualVerificationTest> LAudioOutTestConfigurationView::GetManualVerificationTest()
{
    const RCPtr<LControl> child = FindChildByName(String("manualVerificationTest"));
    return RCPtr<IManualVerificationTest>(dynamic_cast<IManualVerificationTest*>(child.Get()));
}

void LAudioOutTestConfigurationView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    // The operator's verdict is the page's result.
    const RCPtr<LControl> verdict = FindChildByName(String("manualVerificationTest"));
    // A child that is missing or is no test module adds nothing to the list.
    if (ITestModule* module = dynamic_cast<ITestModule*>(verdict.Get()))
        modules.Add(RCPtr<ITestModule>(module));
}

void LAudioOutTestConfigurationView::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p || !mEngine)
        return;
    // Only a change of the visible bit matters. Other condition changes must not restart a signal
    // that is already playing.
    const bool was = (p->previousConditions & kCondVisible) != 0;
    const bool is = (p->conditions & kCondVisible) != 0;
    if (is == was)
        return;
    if (is) {
        // The panel is cleared before its mask is copied to the engine below, so no selection
        // survives from the last time the page was shown.
        if (mOutputSelectPanel)
            mOutputSelectPanel->SetOutputMask(0);
        AudioSignalOutConfiguration configuration;
        AudioSignalOutTestConfigurationProvider::GetConfiguration(static_cast<uint32_t>(mModuleIndex),
                                                                  configuration);
        // A failed start is only traced: the page stays usable and the selections are still handed
        // over.
        if (mEngine->Start(configuration) < 0)
            gDebugTracer.TraceLine(1, "Failed to start Audio Out Test");
        // Both handlers ignore their arguments and read the controls, so they can be called
        // without a notification.
        OnOutputSelectionChanged(nullptr, nullptr);
        OnSignalTypeChanged(nullptr, nullptr);
    } else {
        mEngine->Stop();
    }
}

NotificationHandlerResultCode
LAudioOutTestConfigurationView::OnOutputSelectionChanged(const RCPtr<LNotificationDistributor>&,
                                                         const ConstRCPtr<LNotification>&)
{
    if (mEngine && mOutputSelectPanel)
        mEngine->SetOutputMask(mOutputSelectPanel->GetOutputMask());
    // Nonzero marks the notification as handled, which keeps ReceiveNotification from passing it
    // to the base class.
    return 1;
}

NotificationHandlerResultCode
LAudioOutTestConfigurationView::OnSignalTypeChanged(const RCPtr<LNotificationDistributor>&,
                                                    const ConstRCPtr<LNotification>&)
{
    if (!mEngine || !mSignalTypeComboBox)
        return 1;
    const RCPtr<LListBox>& list = mSignalTypeComboBox->GetListBox();
    if (!list) {
        AssertionFailure("../QFFramework/Include/../Controls/ComboBox", 97);
        return 1;
    }
    const int32_t selected = mSignalTypeComboBox->GetSelectedIndex();
    // With nothing selected (a negative index) or an index past the list's end, the engine keeps
    // its current type.
    if (selected < 0 || selected >= list->GetItemCount())
        return 1;
    const RCPtr<LTaggableObject>& data = list->GetItemData(static_cast<uint32_t>(selected));
    // Entries that were not added by Initialize carry other data and are passed over.
    if (auto* item = dynamic_cast<LSignalTypeItemData*>(data.Get()))
        mEngine->SetSignalType(item->signalType);
    return 1;
}

void LAudioOutTestConfigurationView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                         const ConstRCPtr<LNotification>& notification)
{
    // The view's own handler goes first; the base class sees only what it leaves unhandled, or
    // what arrives before the view is created.
    if (IsCreated() && notification && mNotificationHandler &&
        mNotificationHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LAudioOutTestConfigurationView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                                     const char* name)
{
    // Subscriptions made through the view's own handler are removed here, then the base class
    // removes its own. Only the base class's result is returned.
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
