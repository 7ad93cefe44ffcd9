#include "UI/KB90Common/MatchFingerTestView.h"

#include "UI/DriverCommon/MainControl.h"
#include "UI/KB90Common/BoardViewSupport.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/MatchFingerTestView";
constexpr uint32_t kVisible = 0x800;

} // namespace

LMatchFingerTestView::~LMatchFingerTestView()
{
    mTargets.RemoveAll();
    mHandler = nullptr;
}

QFRESULT LMatchFingerTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LMatchFingerTestView>>(
        new LNotificationHandler<LMatchFingerTestView>(this));
    std::vector<RCPtr<LControl>> descendants;
    ForEachDescendant(descendants);
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    for (const RCPtr<LControl>& control : descendants) {
        auto* target = dynamic_cast<LMultiLookLabel*>(control.Get());
        if (!target)
            continue;
        mTargets.Add(RCPtr<LMultiLookLabel>(target));
        const QFRESULT subscribed = mHandler->Subscribe(&LMatchFingerTestView::OnTargetClicked,
                                                        RCPtr<LNotificationDistributor>(target), click);
        if (subscribed < 0)
            ThrowFailedResult(subscribed, kFile, 60);
    }
    return result;
}

void LMatchFingerTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions && (conditions->conditions & kVisible) && !(conditions->previousConditions & kVisible))
        ResetTestResults();
}

NotificationHandlerResultCode
LMatchFingerTestView::OnTargetClicked(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>&)
{
    if (auto* target = dynamic_cast<LMultiLookLabel*>(source.Get()))
        target->SelectLook(1);
    UpdateResult();
    return 1;
}

void LMatchFingerTestView::WriteResult(int8_t value, int line)
{
    WriteParamInt8(*this, GetFirstParamID(), value, kFile, line);
}

void LMatchFingerTestView::UpdateResult()
{
    if (!dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        AssertionFailure(kFile, 95);
        return;
    }
    int8_t value = Passed;
    for (int32_t i = 0; i < mTargets.GetCount() && value == Passed; ++i)
        if (mTargets.GetData()[i]->GetActiveLookIndex() == 0)
            value = Untested;
    WriteResult(value, 95);
    if (value == Passed)
        PostTestResult(Variant());
}

void LMatchFingerTestView::ResetTestResults()
{
    for (int32_t i = 0; i < mTargets.GetCount(); ++i)
        mTargets.GetData()[i]->SelectLook(0);
    WriteResult(Untested, 120);
}

ITestModule::TestResult LMatchFingerTestView::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 131);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

int32_t LMatchFingerTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    if (descriptor.ParamID != GetFirstParamID())
        return 0;
    const int32_t look = value.ToInt8() == Passed ? 1 : 0;
    for (int32_t i = 0; i < mTargets.GetCount(); ++i)
        mTargets.GetData()[i]->SelectLook(look);
    return 0;
}

void LMatchFingerTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                               const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LMatchFingerTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                           const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
