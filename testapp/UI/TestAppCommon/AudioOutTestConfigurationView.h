#pragma once

// One audio output configuration's page of the audio-out test: output
// toggles, a sine/noise choice and the operator's verdict. The signal plays
// exactly while the page is visible.

#include "Engine/TestAppCommon/AudioSignalOutTest.h"
#include "UI/TestAppCommon/OutputSelectPanel.h"
#include "UI/TestAppCommon/TestModuleView.h"

#include "QFFramework/Controls/ComboBox.h"
#include "QFFramework/ObjectBase/TaggableObject.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QF {

// An entry of the signal-type box; shown by its name.
class LSignalTypeItemData : public LTaggableObject
{
public:
    LSignalTypeItemData(int32_t type, const String& text) : signalType(type), name(text) {}
    String ToString() const override { return name; }
    int32_t signalType;
    String name;
};

class LAudioOutTestConfigurationView : public LTestModuleView, public IAudioOutTestConfiguration
{
public:
    using LTestModuleView::LTestModuleView;
    ~LAudioOutTestConfigurationView() override;

    QFRESULT Initialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // The module tree's initialisation: the page's index selects its configuration.
    void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index) override;
    // The "manualVerificationTest" child, when it is one.
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    // Which output configuration the page plays (0: 44.1 kHz, 1: 96 kHz).
    void SetModuleIndex(int32_t index) { mModuleIndex = index; }
    int32_t GetModuleIndex() const { return mModuleIndex; }
    const RCPtr<LAudioSignalOutTestEngine>& GetEngine() const { return mEngine; }
    const RCPtr<LOutputSelectPanel>& GetOutputSelectPanel() const { return mOutputSelectPanel; }
    const RCPtr<LComboBox>& GetSignalTypeComboBox() const { return mSignalTypeComboBox; }

    NotificationHandlerResultCode OnOutputSelectionChanged(const RCPtr<LNotificationDistributor>& source,
                                                           const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSignalTypeChanged(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& notification);

protected:
    void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules) override;

private:
    RCPtr<LNotificationHandler<LAudioOutTestConfigurationView>> mNotificationHandler;
    int32_t mModuleIndex = 0;
    RCPtr<LAudioSignalOutTestEngine> mEngine;
    RCPtr<LOutputSelectPanel> mOutputSelectPanel;
    RCPtr<LComboBox> mSignalTypeComboBox;
};

} // namespace QF
