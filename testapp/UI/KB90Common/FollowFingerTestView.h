#pragma once

// The first touch panel sub-test: every finger on the screen moves a marker
// of its own; once all markers were down together and lifted again, the
// operator says on the verification panel whether they followed.

#include "QFFramework/Controls/Label.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/MultiLookLabel.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "QFFramework/Utilities/Storage/Array.h"

namespace QF {

class LFollowFingerTestView : public LTestModuleView, public IFollowFingerTest
{
public:
    struct MouseSourceTrackEntry
    {
        RCPtr<LMultiLookLabel> marker;
        bool pressed = false;
    };

    using LTestModuleView::LTestModuleView;
    ~LFollowFingerTestView() override;

    QFRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& p) override;
    QFRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) override;
    QFRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) override;
    // Each time the view becomes visible the test starts again.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT Initialize() override;
    void ResetTestResults() override;
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    uint32_t CountPressedSources() const;
    int32_t GetEntryCount() const { return mEntries.GetCount(); }
    uint32_t GetPeakPressedCount() const { return mPeakPressed; }
    RCPtr<LMultiLookLabel> GetMarker(int32_t index) const
    {
        return index >= 0 && index < mEntries.GetCount() ? mEntries[index].marker : nullptr;
    }

private:
    void MoveMarker(const MouseSourceTrackEntry& entry, int32_t x, int32_t y);
    void ShowInstruction(const char* key);
    void ShowManualVerificationPanel(bool show);

    Array<MouseSourceTrackEntry> mEntries;
    RCPtr<LLabel> mInstructionsLabel;
    uint32_t mPeakPressed = 0;
};

} // namespace QF
