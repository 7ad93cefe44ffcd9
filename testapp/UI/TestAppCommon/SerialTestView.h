#pragma once

// The system-test page that gives a unit its serial number: a scanned label
// text of 19 characters, whose last 15 are written to the control surface's
// manufacturing data and to the boot environment's "serial#", each read back
// and judged. The three results are the serial test's parameters.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include <cstdint>
#include <vector>

namespace QF {

class LSerialTestView : public LTestModuleView, public ISerialTest
{
public:
    using LTestModuleView::LTestModuleView;
    ~LSerialTestView() override;

    QFRESULT Initialize() override;
    void OnAttachedToRootWindow() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // The serial test's TestStatus (5 without engine).
    TestResult GetTestResult() override;
    // Reads both serial numbers again and empties the scan.
    void ResetTestResults() override;
    // Placed in the parameter tree: reads both serial numbers.
    void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index) override;
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LTestModuleView::SetValue;
    virtual QFRESULT OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value);

    // True once the other tests passed: the scan field is shown.
    void SetReadyForScan(bool ready);
    // 15 bytes each; 0x80000008 when the boot environment was not written.
    virtual QFRESULT ProgramMidiSerial(const std::vector<int8_t>& serial);
    virtual QFRESULT ProgramBootloaderSerial(const std::vector<int8_t>& serial);

private:
    NotificationHandlerResultCode OnSerialTextChanged(const RCPtr<LNotificationDistributor>&,
                                                      const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnProgramClicked(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>&);
    QFRESULT ReadMidiSerial(std::vector<int8_t>& serial);
    QFRESULT ReadBootloaderSerial(std::vector<int8_t>& serial);
    void ShowSerial(const RCPtr<LTestStatusMultiLookLabel>& label, bool read,
                    const std::vector<int8_t>& serial);
    void RefreshStatuses();
    void UpdateTestStatus();
    int8_t ReadParam(int32_t offset);
    void WriteParam(int32_t offset, int8_t value);

    RCPtr<LNotificationHandler<LSerialTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LTextBox> mSerialTextBox;
    RCPtr<LTestStatusMultiLookLabel> mMidiStatusLabel;
    RCPtr<LTestStatusMultiLookLabel> mBootloaderStatusLabel;
    RCPtr<LButton> mProgramButton;
    RCPtr<LMidiInquirer> mInquirer;
    MidiManufacturingDataProgrammer mProgrammer;
};

} // namespace QF
