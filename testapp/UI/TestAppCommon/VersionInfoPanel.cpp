/*
 * Keeps the version labels of a panel up to date while it is shown. Initialize fills them once and
 * subscribes to idle calls; ProcessIdle then repeats Refresh at a pace set by the tick source.
 * Changes of visibility end and resume the idle subscription. FormatVersionLabel, which builds the
 * text, can be used for other labels too.
 */
#include "UI/TestAppCommon/VersionInfoPanel.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/Clock.h"
#include "UI/TestAppCommon/TestSequenceView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "Engine/TestAppCommon/VersionInfoBinding.h"

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/VersionInfoPanel";
constexpr int64_t kRefreshMs = 1000;
constexpr uint32_t kVisibleWithAncestors = 0x800;
} // namespace

String FormatVersionLabel(LLabel& label, const String& version)
{
    String format;
    const RCPtr<LStringTable> table = label.GetStringTable();
    bool found = false;
    if (!table)
        AssertionFailure("../QFFramework/Include/../ControlBase/Control", 543);
    else if (!(found = table->Lookup("LABEL", format)))
        AssertionFailure("../QFFramework/Include/../ControlBase/Control", 545);
    // Without a format the version is dropped and the text is empty; the assertions above do not
    // replace this result.
    return found ? FillLabelFormat(format, true, {version}) : String("");
}

LVersionInfoPanel::LVersionInfoPanel(const RCPtr<LControl>& parent, const String& name)
    : LPanel(parent, name), mTicks(&GetMillisecondCounter)
{
}

void LVersionInfoPanel::SetTickSource(std::function<uint32_t()> source)
{
    mTicks = source ? std::move(source) : std::function<uint32_t()>(&GetMillisecondCounter);
    // Another counter: the pacing starts afresh from its present value.
    mLastRefresh = static_cast<int32_t>(mTicks());
}

QFRESULT LVersionInfoPanel::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mLastRefresh = static_cast<int32_t>(mTicks());
    Refresh();
    SubscribeIdle();
    return result;
}

void LVersionInfoPanel::ProcessIdle()
{
    // Signed 32-bit ticks are widened so that the subtraction cannot overflow. From 2147483647 the
    // next tick reads as -2147483648, elapsed becomes -4294967295, and the negative test below
    // refreshes at once.
    const int64_t now = static_cast<int32_t>(mTicks());
    const int64_t elapsed = now - mLastRefresh;
    // A counter that went backwards (it wrapped) counts as time passed.
    if (elapsed > kRefreshMs || elapsed < 0) {
        mLastRefresh = now;
        Refresh();
    }
}

void LVersionInfoPanel::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions) {
        AssertionFailure(kFile, 36);
        return;
    }
    // Only a change of the bit counts: set before and after, or clear in both, leaves the
    // subscription as it is.
    const bool was = conditions->previousConditions & kVisibleWithAncestors;
    const bool is = conditions->conditions & kVisibleWithAncestors;
    if (is && !was)
        SubscribeIdle();
    else if (was && !is)
        UnsubscribeIdle();
}

void LVersionInfoPanel::Refresh()
{
    const RCPtrArray<LIVersionInfoBinding, 1u, 0u> bindings =
        VersionInfoBindingFactory::GetInstance().GetBindings();
    for (int32_t i = 0; i < bindings.GetCount(); ++i) {
        const RCPtr<LIVersionInfoBinding>& binding = bindings.GetData()[i];
        if (!binding)
            continue;
        // A binding without a status label of its name is passed over silently, so a panel may
        // show just some of the versions.
        auto* label = dynamic_cast<LTestStatusMultiLookLabel*>(FindChildByName(binding->GetName()).Get());
        if (!label)
            continue;
        // A new string for each binding, so a failed read cannot show the version of the one
        // before.
        String version;
        const bool read = binding->GetVersion(version);
        label->SetText(FormatVersionLabel(*label, version));
        label->SelectLook(label->StatusToLook(read ? ITestModule::Untested : ITestModule::Failed));
    }
}

} // namespace QF
