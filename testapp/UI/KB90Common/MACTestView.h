#pragma once

// The Ethernet MAC address test: the operator types the board's address;
// 300 ms after the last keystroke it is written to the boot environment and
// the interface and read back. Two labels show the current and permanent
// addresses; the result lives in the module's parameter.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/TextBox.h"
#include "Engine/KB90Common/Platform/KB90Network.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>
#include <functional>

namespace QF {

class LMACTestView : public LTestModuleView, public IMACTest
{
public:
    using LTestModuleView::LTestModuleView;
    ~LMACTestView() override;

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    // Writes the typed address once it has rested for 300 ms.
    void ProcessIdle() override;
    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // The result parameter as the engine holds it (5 without engine).
    TestResult GetTestResult() override;
    // Empties the input and refreshes the labels; the result stays.
    void ResetTestResults() override;
    // Bound into the parameter tree: shows the addresses and sets the first result.
    void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index) override;
    // The result parameter colours the permanent label; the result is announced.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LTestModuleView::SetValue;

    void UpdateMACLabels();
    // The typed text as six bytes: exactly 12 hexadecimal digits, nothing else.
    static bool DecodeTypedAddress(const String& text, Array<unsigned char>& bytes);
    // The millisecond counter the pause is measured on (tests inject one).
    void SetMillisecondSource(std::function<int64_t()> source);

    NotificationHandlerResultCode OnMACTextChanged(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& notification);

private:
    void UpdateMACLabel(int32_t kind, const RCPtr<LTestStatusMultiLookLabel>& label);
    void WriteResult(TestResult result);
    int64_t Now() const;

    RCPtr<LNotificationHandler<LMACTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LTextBox> mInputBox;
    RCPtr<LTestStatusMultiLookLabel> mCurrentLabel;
    RCPtr<LTestStatusMultiLookLabel> mPermanentLabel;
    String mInterfaceName = KB90::GetNetworkInterfaceName(0);
    int64_t mLastChangeTime = 0;
    bool mIdlePending = false;
    std::function<int64_t()> mMilliseconds;
};

} // namespace QF
