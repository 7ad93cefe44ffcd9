#include "UI/TestAppCommon/SerialTestView.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "Engine/KB90Common/Platform/KB90Network.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/KeyCode.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "UI/TestAppCommon/TestSequenceView.h"

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/SerialTestView";
constexpr size_t kScanLength = 19;
constexpr size_t kSerialLength = 15;
constexpr int32_t kReturnKey = 0x200D0000;
constexpr uint32_t kVisibleWithAncestors = 0x800;

bool Printable(int8_t byte)
{
    const auto c = static_cast<unsigned char>(byte);
    return c >= 0x20 && c <= 0x7E;
}

// The leading run of printable characters.
std::string PrintableText(const std::vector<int8_t>& bytes)
{
    std::string text;
    for (int8_t byte : bytes) {
        if (!Printable(byte))
            break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

String Lookup(const RCPtr<LControl>& control, const char* id, bool& found)
{
    String text;
    const RCPtr<LStringTable> table = control ? control->GetStringTable() : nullptr;
    found = table && table->Lookup(id, text);
    return text;
}

template <class T> RCPtr<T> Child(LControl& parent, const char* name)
{
    return RCPtr<T>(dynamic_cast<T*>(parent.FindChildByName(String(name)).Get()));
}

} // namespace

LSerialTestView::~LSerialTestView()
{
    mInquirer = nullptr;
    mProgramButton = nullptr;
    mBootloaderStatusLabel = nullptr;
    mMidiStatusLabel = nullptr;
    mSerialTextBox = nullptr;
    mInstructionsLabel = nullptr;
    mHandler = nullptr;
}

QFRESULT LSerialTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LSerialTestView>>(new LNotificationHandler<LSerialTestView>(this));
    mInstructionsLabel = Child<LLabel>(*this, "instructionsLabel");
    if (!mInstructionsLabel)
        ThrowNullPointer("Cannot find child instructionsLabel", kFile, 62);
    mSerialTextBox = Child<LTextBox>(*this, "serialNumberInputTextBox");
    if (!mSerialTextBox)
        ThrowNullPointer("Cannot find child serialNumberInputTextBox", kFile, 65);
    QFRESULT subscribed = mHandler->Subscribe(&LSerialTestView::OnSerialTextChanged,
                                              RCPtr<LNotificationDistributor>(mSerialTextBox.Get()),
                                              InternNotificationName("NID_TEXTBOX_TEXT_CHANGE"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 66);
    mSerialTextBox->GetModel().SetMaxLength(static_cast<int>(kScanLength));
    mProgramButton = Child<LButton>(*this, "programmSerialButton");
    if (!mProgramButton)
        ThrowNullPointer("Cannot find child programmSerialButton", kFile, 70);
    subscribed = mHandler->Subscribe(&LSerialTestView::OnProgramClicked,
                                     RCPtr<LNotificationDistributor>(mProgramButton.Get()),
                                     InternNotificationName("NID_LEFT_CLICK"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 71);
    mProgramButton->SetVisible(false);
    mMidiStatusLabel = Child<LTestStatusMultiLookLabel>(*this, "midiDeviceSerialTestStatusLabel");
    if (!mMidiStatusLabel)
        ThrowNullPointer("Cannot find child midiDeviceSerialTestStatusLabel", kFile, 76);
    mBootloaderStatusLabel = Child<LTestStatusMultiLookLabel>(*this, "bootloaderSerialTestStatusLabel");
    if (!mBootloaderStatusLabel)
        ThrowNullPointer("Cannot find child bootloaderSerialTestStatusLabel", kFile, 81);
    mInquirer = LMidiInquirer::Create();
    if (!mInquirer)
        ThrowNullPointer("Failed to create MIDI inquirer", kFile, 85);
    SetReadyForScan(false);
    return 0;
}

void LSerialTestView::SetReadyForScan(bool ready)
{
    bool found = false;
    const String text = Lookup(RCPtr<LControl>(mInstructionsLabel.Get()),
                               ready ? "LABEL_READY_FOR_SERIAL_SCAN" : "LABEL", found);
    if (found)
        mInstructionsLabel->SetText(text);
    mSerialTextBox->SetVisible(ready);
}

NotificationHandlerResultCode LSerialTestView::OnSerialTextChanged(const RCPtr<LNotificationDistributor>&,
                                                                   const ConstRCPtr<LNotification>&)
{
    mProgramButton->SetVisible(std::string(mSerialTextBox->GetModel().GetText().GetCString()).size() ==
                               kScanLength);
    return 1;
}

NotificationHandlerResultCode LSerialTestView::OnProgramClicked(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    const std::string text = mSerialTextBox->GetModel().GetText().GetCString();
    if (text.size() != kScanLength)
        return 1;
    const std::vector<int8_t> serial(text.begin() + (kScanLength - kSerialLength), text.end());
    // One byte per character holds only for printable ASCII: anything else
    // would be stored cut and could still read back as a pass.
    bool printable = true;
    for (int8_t byte : serial)
        printable = printable && Printable(byte);
    if (!printable) {
        gDebugTracer.TraceLine(
            1, "LSerialTestView: serial number \"%s\" is not printable ASCII, nothing written", text.c_str());
    } else {
        ProgramMidiSerial(serial);
        ProgramBootloaderSerial(serial);
    }
    mSerialTextBox->SetText(String(""), true);
    return 1;
}

void LSerialTestView::ShowSerial(const RCPtr<LTestStatusMultiLookLabel>& label, bool read,
                                 const std::vector<int8_t>& serial)
{
    const std::string text = PrintableText(serial);
    bool found = false;
    if (read && !text.empty()) {
        const String format = Lookup(RCPtr<LControl>(label.Get()), "LABEL", found);
        label->SetText(FillLabelFormat(format, found, {String(text.c_str())}));
    } else {
        const String na = Lookup(RCPtr<LControl>(label.Get()), "LABEL_NA", found);
        label->SetText(na);
    }
}

QFRESULT LSerialTestView::ReadMidiSerial(std::vector<int8_t>& serial)
{
    serial.clear();
    MidiPortProperties port;
    GetMidiPortProperties(0, 0, port);
    const QFRESULT result =
        mInquirer->Inquire(port.inputPortName, port.outputPortName, port.inquiryDeviceID, 1, 1000);
    MidiInquiryReply reply;
    if (result >= 0 && mInquirer->GetReply(reply) >= 0)
        serial = mProgrammer.GetProtocol().ManufacturingDataToSerialNumber(reply.manufacturingData);
    ShowSerial(mMidiStatusLabel, result >= 0, serial);
    return result;
}

QFRESULT LSerialTestView::ReadBootloaderSerial(std::vector<int8_t>& serial)
{
    serial.clear();
    String text;
    const bool read = KB90::GetSerialNumber(text);
    if (read) {
        const std::string bytes = text.GetCString();
        serial.assign(bytes.begin(), bytes.end());
    }
    ShowSerial(mBootloaderStatusLabel, read, serial);
    return read ? 0 : QF_E_FAIL;
}

QFRESULT LSerialTestView::ProgramMidiSerial(const std::vector<int8_t>& serial)
{
    gDebugTracer.TraceLine(-1, "Programming MIDI serial number");
    MidiPortProperties port;
    GetMidiPortProperties(0, 0, port);
    mProgrammer.SetPortProperties(port);
    const QFRESULT result =
        mProgrammer.Program(mProgrammer.GetProtocol().SerialNumberToManufacturingData(serial));
    int8_t status = Failed;
    if (result >= 0) {
        gDebugTracer.TraceLine(-1, "Reading back MIDI serial number");
        std::vector<int8_t> read;
        const QFRESULT readResult = ReadMidiSerial(read);
        gDebugTracer.TraceLine(-1, "MIDI Serial: %s", PrintableText(read).c_str());
        status = readResult >= 0 && read == serial ? Passed : Failed;
    }
    WriteParam(1, status);
    return result;
}

QFRESULT LSerialTestView::ProgramBootloaderSerial(const std::vector<int8_t>& serial)
{
    gDebugTracer.TraceLine(-1, "Programming bootloader serial number");
    const QFRESULT result = KB90::SetSerialNumber(String(PrintableText(serial).c_str())) ? 0 : QF_E_FAIL;
    int8_t status = Failed;
    if (result >= 0) {
        gDebugTracer.TraceLine(-1, "Reading back bootloader serial number");
        std::vector<int8_t> read;
        const QFRESULT readResult = ReadBootloaderSerial(read);
        gDebugTracer.TraceLine(-1, "Bootloader Serial: %s", PrintableText(read).c_str());
        status = readResult >= 0 && read == serial ? Passed : Failed;
    }
    WriteParam(2, status);
    return result;
}

void LSerialTestView::RefreshStatuses()
{
    std::vector<int8_t> serial;
    const QFRESULT midi = ReadMidiSerial(serial);
    WriteParam(1, midi >= 0 && !PrintableText(serial).empty() ? Passed : Untested);
    const QFRESULT boot = ReadBootloaderSerial(serial);
    WriteParam(2, boot >= 0 && !PrintableText(serial).empty() ? Passed : Untested);
    UpdateTestStatus();
}

void LSerialTestView::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    ISerialTest::Init(parent, firstParamId, index);
    RefreshStatuses();
}

void LSerialTestView::ResetTestResults()
{
    RefreshStatuses();
    mSerialTextBox->SetText(String(""), true);
    mSerialTextBox->SetFocus(true);
}

int8_t LSerialTestView::ReadParam(int32_t offset)
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine)
        return 5;
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID() + offset, Variant()), value);
    return value.ToInt8();
}

void LSerialTestView::WriteParam(int32_t offset, int8_t status)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main)
        return;
    Variant value;
    value.SetInt8(status);
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID() + offset, Variant()), value);
}

void LSerialTestView::UpdateTestStatus()
{
    const int8_t current = ReadParam(0);
    Array<uint32_t> offsets;
    offsets.Add(1);
    offsets.Add(2);
    TestResult combined = Untested;
    if (!AggregateParamResults(RCPtr<LParameterizedModule>(static_cast<ISerialTest*>(this)), offsets,
                               combined)) {
        AssertionFailure(kFile, 503);
        return;
    }
    gDebugTracer.TraceLine(-1, "ISerialTest::TestStatus: %d -> %d", current, static_cast<int>(combined));
    if (current != combined)
        WriteParam(0, static_cast<int8_t>(combined));
}

ITestModule::TestResult LSerialTestView::GetTestResult()
{
    if (!GetRootModuleEngine()) {
        AssertionFailure(kFile, 113);
        return static_cast<TestResult>(5);
    }
    return static_cast<TestResult>(ReadParam(0));
}

int32_t LSerialTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    return OnParamValueChanged(descriptor, value);
}

QFRESULT LSerialTestView::OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value)
{
    switch (descriptor.ParamID - GetFirstParamID()) {
    case 0:
        PostTestResult(Variant());
        break;
    case 1:
        mMidiStatusLabel->SetStatus(static_cast<TestResult>(value.ToInt8()));
        UpdateTestStatus();
        break;
    case 2:
        mBootloaderStatusLabel->SetStatus(static_cast<TestResult>(value.ToInt8()));
        UpdateTestStatus();
        break;
    default:
        UpdateTestStatus();
        break;
    }
    return 0;
}

QFRESULT LSerialTestView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.code == kReturnKey) {
        // A scanner ends with Return: writing happens only by the button.
        gDebugTracer.TraceLine(-1, "LSerialTestView::OnUnhandledChildKey handling %s",
                               KeyCodeToString(key->key).GetCString());
        return 0;
    }
    return LTestModuleView::OnUnhandledChildKey(key);
}

void LSerialTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    LTestModuleView::OnConditionsChanged(conditions);
    if (!conditions) {
        AssertionFailure(kFile, 429);
        return;
    }
    const bool was = conditions->previousConditions & kVisibleWithAncestors;
    const bool is = conditions->conditions & kVisibleWithAncestors;
    if (is && !was)
        SubscribeIdle();
    else if (was && !is)
        UnsubscribeIdle();
}

void LSerialTestView::OnAttachedToRootWindow()
{
    LTestModuleView::OnAttachedToRootWindow();
    if (IsVisible(true))
        SubscribeIdle();
}

void LSerialTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LSerialTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
