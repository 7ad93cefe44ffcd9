#pragma once

// The numeric entry field: a panel with a text box ("textBox") showing the
// value in its range with a fixed number of decimals, and two auto-repeating
// buttons ("buttonUp", "buttonDown") that step it. Only digits (and a point
// or a minus sign where they make sense) can be typed; a text that is no
// number reverts to the current value, one outside the range is clamped.
// Up and Down in the text box act as clicks on the buttons.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/TextBox.h"

namespace QF {

class LNumericUpDown : public LPanel
{
public:
    LNumericUpDown(const RCPtr<LControl>& parent, const String& name);
    ~LNumericUpDown() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    // The leading number of the text (0 when none) becomes the value.
    bool SetText(const String& text) override;
    void OnValueChanged() override;
    QFRESULT SetValueRange(int32_t mapping, double minimum, double maximum) override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // The value in its range (the base's value is normalised).
    double GetMappedValue() const { return NormalizedToValue(GetValue()); }
    void SetMappedValue(double value) { SetValue(ValueToNormalized(value)); }
    void SetDecimals(int decimals);
    int GetDecimals() const { return mDecimals; }
    String FormatValue() const;
    const RCPtr<LTextBox>& GetTextBox() const { return mTextBox; }

    NotificationHandlerResultCode OnButtonRepeat(const RCPtr<LNotificationDistributor>& source,
                                                 const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnTextValidating(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnTextValidated(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& n);

private:
    void UpdateText();
    void UpdateCharFilter();

    RCPtr<LNotificationHandler<LNumericUpDown>> mNotificationHandler;
    RCPtr<LTextBox> mTextBox;
    RCPtr<LButton> mButtonUp;
    RCPtr<LButton> mButtonDown;
    double mStep = 1.0;
    int mDecimals = 0;
};

} // namespace QF
