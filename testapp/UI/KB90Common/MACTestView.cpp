#include "UI/KB90Common/MACTestView.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "Engine/KB90Common/Platform/KB90Network.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"
#include "QFFramework/System/KeyCode.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <cstdio>
#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/MACTestView";
constexpr int32_t kReturnKey = 0x200D0000;
constexpr uint32_t kVisible = 0x800;
constexpr int64_t kSettleMs = 300;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

LMACTestView::~LMACTestView()
{
    mInstructionsLabel = nullptr;
    mInputBox = nullptr;
    mCurrentLabel = nullptr;
    mPermanentLabel = nullptr;
    mHandler = nullptr;
}

void LMACTestView::SetMillisecondSource(std::function<int64_t()> source)
{
    mMilliseconds = std::move(source);
}

int64_t LMACTestView::Now() const
{
    return mMilliseconds ? mMilliseconds() : static_cast<int64_t>(GetMillisecondCounter());
}

QFRESULT LMACTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LMACTestView>>(new LNotificationHandler<LMACTestView>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 40);
    mInstructionsLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("instructionsLabel")).Get()));
    if (!mInstructionsLabel)
        ThrowNullPointer("Cannot find child instructionsLabel", kFile, 43);
    mInputBox =
        RCPtr<LTextBox>(dynamic_cast<LTextBox*>(FindChildByName(String("ethernetMACInputTextBox")).Get()));
    if (!mInputBox)
        ThrowNullPointer("Cannot find child ethernetMACInputTextBox", kFile, 46);
    const QFRESULT subscribed =
        mHandler->Subscribe(&LMACTestView::OnMACTextChanged, RCPtr<LNotificationDistributor>(mInputBox.Get()),
                            InternNotificationName("NID_TEXTBOX_TEXT_CHANGE"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 49);
    mCurrentLabel = RCPtr<LTestStatusMultiLookLabel>(
        dynamic_cast<LTestStatusMultiLookLabel*>(FindChildByName(String("ethernetCurrentMACLabel")).Get()));
    if (!mCurrentLabel)
        ThrowNullPointer("Cannot find child ethernetCurrentMACLabel", kFile, 52);
    mPermanentLabel = RCPtr<LTestStatusMultiLookLabel>(
        dynamic_cast<LTestStatusMultiLookLabel*>(FindChildByName(String("ethernetPermanentMACLabel")).Get()));
    if (!mPermanentLabel)
        ThrowNullPointer("Cannot find child ethernetPermanentMACLabel", kFile, 55);
    return 0;
}

void LMACTestView::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    IMACTest::Init(parent, firstParamId, index);
    UpdateMACLabels();
    Array<unsigned char> permanent, current;
    // An address that cannot be read counts as empty, so as all zero.
    if (!KB90::GetEthernetMAC(mInterfaceName, KB90::kPermanentMACAddress, permanent))
        permanent.RemoveAll();
    if (!KB90::GetEthernetMAC(mInterfaceName, KB90::kCurrentMACAddress, current))
        current.RemoveAll();
    const bool passed = !KB90::IsAllZero(permanent) && KB90::IsSameAddress(permanent, current);
    WriteResult(passed ? Passed : Untested);
}

void LMACTestView::WriteResult(TestResult result)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main)
        return;
    Variant value;
    value.SetInt8(static_cast<int8_t>(result));
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), value);
}

int32_t LMACTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    if (descriptor.ParamID == GetFirstParamID() && mPermanentLabel)
        mPermanentLabel->SetStatus(static_cast<TestResult>(value.ToInt8()));
    PostTestResult(Variant());
    return 0;
}

ITestModule::TestResult LMACTestView::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 120);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

void LMACTestView::ResetTestResults()
{
    if (mInputBox)
        mInputBox->SetText(String(""));
    UpdateMACLabels();
    if (mInputBox && IsVisible(false))
        mInputBox->SetFocus(true);
}

void LMACTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions && (conditions->conditions & kVisible) && !(conditions->previousConditions & kVisible))
        UpdateMACLabels();
}

QFRESULT LMACTestView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.code == kReturnKey) {
        gDebugTracer.TraceLine(-1, "LMACTestView::OnUnhandledChildKey handling %s",
                               KeyCodeToString(key->key).GetCString());
        return 0;
    }
    return LTestModuleView::OnUnhandledChildKey(key);
}

NotificationHandlerResultCode LMACTestView::OnMACTextChanged(const RCPtr<LNotificationDistributor>&,
                                                             const ConstRCPtr<LNotification>&)
{
    mLastChangeTime = Now();
    if (!mIdlePending) {
        mIdlePending = true;
        SubscribeIdle();
    }
    return 1;
}

bool LMACTestView::DecodeTypedAddress(const String& text, Array<unsigned char>& bytes)
{
    bytes.RemoveAll();
    const char* s = text.GetCString();
    if (!s || std::char_traits<char>::length(s) != 12)
        return false;
    for (int i = 0; i < 12; i += 2) {
        const int high = HexDigit(s[i]), low = HexDigit(s[i + 1]);
        if (high < 0 || low < 0) {
            bytes.RemoveAll();
            return false;
        }
        bytes.Add(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

void LMACTestView::ProcessIdle()
{
    if (!mIdlePending || Now() - mLastChangeTime < kSettleMs)
        return;
    UnsubscribeIdle();
    mIdlePending = false;
    // Only the decoded bytes go on to the tools, re-formatted; the typed
    // text itself never reaches a command line.
    Array<unsigned char> typed;
    if (!mInputBox || !DecodeTypedAddress(mInputBox->GetModel().GetText(), typed))
        return;
    gDebugTracer.TraceLine(-1, "Starting MAC address setting");
    WriteResult(static_cast<TestResult>(3));
    KB90::SetEthernetMAC(mInterfaceName, KB90::kPermanentMACAddress, typed);
    KB90::SetEthernetMAC(mInterfaceName, KB90::kCurrentMACAddress, typed);
    UpdateMACLabels();
    Array<unsigned char> readBack;
    const bool read = KB90::GetEthernetMAC(mInterfaceName, KB90::kPermanentMACAddress, readBack);
    WriteResult(read && KB90::IsSameAddress(readBack, typed) ? Passed : Failed);
}

void LMACTestView::UpdateMACLabels()
{
    UpdateMACLabel(KB90::kCurrentMACAddress, mCurrentLabel);
    UpdateMACLabel(KB90::kPermanentMACAddress, mPermanentLabel);
}

void LMACTestView::UpdateMACLabel(int32_t kind, const RCPtr<LTestStatusMultiLookLabel>& label)
{
    if (!label)
        return;
    Array<unsigned char> bytes;
    const String address =
        KB90::GetEthernetMAC(mInterfaceName, kind, bytes) ? KB90::BytesToHexString(bytes) : String("UNKNOWN");
    String format;
    const RCPtr<LStringTable> table = label->GetStringTable();
    if (!table || !table->Lookup("LABEL", format))
        AssertionFailure(kFile, 200);
    // The skin's text is a format with one place for the address; only a
    // "%s" is honoured, so a stray directive cannot read past the argument.
    std::string text = format.GetCString() ? format.GetCString() : "";
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, address.GetCString() ? address.GetCString() : "");
    label->SetText(String(text.c_str()));
}

void LMACTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LMACTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
