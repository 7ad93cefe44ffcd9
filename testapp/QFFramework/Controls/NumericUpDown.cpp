#include "QFFramework/Controls/NumericUpDown.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/NumericUpDown";
constexpr int kVKeyUp = 38;
constexpr int kVKeyDown = 40;

template <class T> RCPtr<T> ChildOf(const LControl& parent, const char* name)
{
    const RCPtr<LControl> child = parent.FindChildByName(String(name));
    return RCPtr<T>(dynamic_cast<T*>(child.Get()));
}

// The C library's reading of a leading decimal number; 0 when there is none.
double ReadNumber(const String& text)
{
    return std::strtod(text.GetCString(), nullptr);
}
} // namespace

LNumericUpDown::LNumericUpDown(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name) {}

LNumericUpDown::~LNumericUpDown()
{
    mButtonDown = nullptr;
    mButtonUp = nullptr;
    mTextBox = nullptr;
    mNotificationHandler = nullptr;
}

QFRESULT LNumericUpDown::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    mTextBox = ChildOf<LTextBox>(*this, "textBox");
    mButtonUp = ChildOf<LButton>(*this, "buttonUp");
    mButtonDown = ChildOf<LButton>(*this, "buttonDown");
    if (!mTextBox || !mButtonUp || !mButtonDown)
        AssertionFailure(kFile, 30);
    for (LButton* button : {mButtonUp.Get(), mButtonDown.Get()})
        if (button) {
            button->mAutoRepeat = true;
            button->mRepeatRunning = false;
        }
    UpdateCharFilter();
    mNotificationHandler = new LNotificationHandler<LNumericUpDown>(this);
    auto subscribe = [this](auto method, LControl* source, const char* name, int line) {
        if (!source || mNotificationHandler->Subscribe(method, RCPtr<LNotificationDistributor>(source),
                                                       InternNotificationName(name)) < 0)
            AssertionFailure(kFile, line);
    };
    subscribe(&LNumericUpDown::OnTextValidating, mTextBox.Get(), "NID_TEXTBOX_VALIDATING", 40);
    subscribe(&LNumericUpDown::OnTextValidated, mTextBox.Get(), "NID_TEXTBOX_VALIDATED", 41);
    subscribe(&LNumericUpDown::OnButtonRepeat, mButtonUp.Get(), "NID_BUTTON_AUTOREPEAT", 42);
    subscribe(&LNumericUpDown::OnButtonRepeat, mButtonDown.Get(), "NID_BUTTON_AUTOREPEAT", 43);
    return result;
}

QFRESULT LNumericUpDown::OnCreated()
{
    // The focus goes to the text box, never to the buttons.
    SetNotFocusable(false);
    if (mButtonUp)
        mButtonUp->SetNotFocusable(true);
    if (mButtonDown)
        mButtonDown->SetNotFocusable(true);
    return 0;
}

bool LNumericUpDown::SetText(const String& text)
{
    SetMappedValue(ReadNumber(text));
    return true;
}

void LNumericUpDown::OnValueChanged()
{
    UpdateText();
    if (mTextBox)
        mTextBox->Validate();
}

QFRESULT LNumericUpDown::SetValueRange(int32_t mapping, double minimum, double maximum)
{
    const QFRESULT result = LPanel::SetValueRange(mapping, minimum, maximum);
    if (result >= 0) {
        UpdateCharFilter();
        UpdateText();
    }
    return result;
}

void LNumericUpDown::SetDecimals(int decimals)
{
    if (decimals < 0) {
        AssertionFailure(kFile, 62);
        return;
    }
    mDecimals = decimals;
    UpdateCharFilter();
    UpdateText();
}

String LNumericUpDown::FormatValue() const
{
    char format[32];
    std::snprintf(format, sizeof format, "%%0.%df", mDecimals);
    char text[512];
    std::snprintf(text, sizeof text, format, GetMappedValue());
    // The value comes back from its normalised form with round-off: a zero
    // just below 0 would read "-0".
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (digits != text && std::strspn(digits, "0.") == std::strlen(digits))
        return String(digits);
    return String(text);
}

void LNumericUpDown::UpdateText()
{
    if (mTextBox)
        mTextBox->SetText(FormatValue());
}

void LNumericUpDown::UpdateCharFilter()
{
    if (!mTextBox)
        return;
    std::string chars = "0123456789";
    if (mDecimals > 0)
        chars += '.';
    if (mValueMin < 0)
        chars += '-';
    mTextBox->GetModel().SetCharFilter(String(chars.c_str()), true);
}

QFRESULT LNumericUpDown::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.IsVirtual() && (key->key.code & (kKeyCtrl | kKeyShift | kKeyAlt | kKeyCmd)) == 0) {
        const int vk = key->key.VirtualKey();
        LButton* target = vk == kVKeyUp ? mButtonUp.Get() : vk == kVKeyDown ? mButtonDown.Get() : nullptr;
        if (vk == kVKeyUp || vk == kVKeyDown) {
            if (target) {
                RCPtr<LNotification> click = LNotification::Create("NID_SIMULATE_CLICK", nullptr);
                target->ReceiveNotification(nullptr, ConstRCPtr<LNotification>(click.Get()));
            }
            return 0;
        }
    }
    return LPanel::OnUnhandledChildKey(key);
}

NotificationHandlerResultCode LNumericUpDown::OnButtonRepeat(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>&)
{
    const double value = GetMappedValue();
    if (source.Get() == static_cast<LNotificationDistributor*>(mButtonUp.Get()))
        SetMappedValue(value + mStep);
    else if (source.Get() == static_cast<LNotificationDistributor*>(mButtonDown.Get()))
        SetMappedValue(value - mStep);
    return 1;
}

NotificationHandlerResultCode LNumericUpDown::OnTextValidated(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>& n)
{
    PostNotification("NID_TEXTBOX_VALIDATED", n ? n->GetPayload() : nullptr);
    return 1;
}

NotificationHandlerResultCode LNumericUpDown::OnTextValidating(const RCPtr<LNotificationDistributor>&,
                                                               const ConstRCPtr<LNotification>& n)
{
    auto* p = n ? dynamic_cast<LTextValidationParams*>(n->GetPayload().Get()) : nullptr;
    if (!p)
        return 1;
    // The up-down's own listeners see (and may change) the text first.
    PostNotification("NID_TEXTBOX_VALIDATING", n->GetPayload());
    if (!p->mIsValid)
        return 1;
    const std::string t = p->mText.GetCString();
    const double cur = GetMappedValue();
    double v = ReadNumber(p->mText);
    const size_t lastMinus = t.rfind('-');
    const bool revert = (lastMinus != std::string::npos && lastMinus > 0) || t == "-" ||
                        t.find('.') != t.rfind('.') || t == "." || t.empty();
    if (revert) {
        p->mText = FormatValue();
        v = cur;
    }
    const double low = std::min(mValueMin, mValueMax), high = std::max(mValueMin, mValueMax);
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    if (v != cur) {
        SetMappedValue(v);
        p->mText = FormatValue();
    } else if (v == 0 || cur == mValueMin || cur == mValueMax) {
        p->mText = FormatValue();
    }
    return 1;
}

void LNumericUpDown::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                         const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mNotificationHandler &&
        mNotificationHandler->Handle(source, notification) != 0)
        return;
    LPanel::ReceiveNotification(source, notification);
}

QFRESULT LNumericUpDown::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LPanel::Unsubscribe(distributor, name);
}

} // namespace QF
