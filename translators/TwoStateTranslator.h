/*
 * Presents an on/off property to QML through properties and slots, and to controllers through the
 * external controller interface, where the state appears as a value of 0 or 1. Both routes end in
 * the same commands, which transformValue() applies to the stored record, and notifyStateChanged()
 * then announces the result. The object keeps no copy of the state among its declared members;
 * getters work from the property's current value. The action variants reuse all of this and differ
 * in the kind name they report, and the trigger adds a pulse.
 */
#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

#include <QStringList>

// On/off properties (tag 1): a switch with two labels, a wrap flag for stepping and a count of
// its switch-ons. Action hold (tag 2) and action trigger (tag 3) are the same translator for
// action properties.
class TwoStateTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(QString string READ string NOTIFY valueChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool state READ state WRITE toggle NOTIFY toggled)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int stateTrueCount READ stateTrueCount NOTIFY valueChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ translatedEntries NOTIFY stringChanged)
    Q_PROPERTY(QString learnedExpression READ learnedExpression NOTIFY valueChanged)
    Q_PROPERTY(QString valueType READ valueKind NOTIFY valueChanged)

public:
    // The tags must stay consecutive, from SetState to SetLabel, since transformValue() accepts
    // them as one range.
    enum Command : int32_t
    {
        // Carries six bytes: change kind, take-over type and state.
        SetState = 1023,
        SetShowSoft = 1024,
        SetFlashing = 1025,
        // Has no payload; it resets header fields and leaves the state alone.
        Reset = 1026,
        SetEditable = 1027,
        // Carries UTF-8 text, which ends in a NUL unless it fills the field.
        SetLearnedExpression = 1028,
        // Carries one byte that picks the label, then its text.
        SetLabel = 1029,
    };

    explicit TwoStateTranslator(const vey::WeakRef<Property>& property);

    float value() const override;
    float defaultValue() const override;
    // Keeps the present state in a separate byte of the same record, where a later call replaces
    // it; restoreState() reads it from there.
    void storeState() override;
    void restoreState() override;
    QString valueKind() const override;
    QString string() const override;
    void setFlashing(bool flashing) override;
    void setEditable(bool editable) override;
    // Counts changes from off to on made by SetState commands; the stored 32-bit number wraps at
    // its limit.
    virtual int stateTrueCount() const;
    float unnormalized() const override;
    virtual void toggle(bool state);
    void toggleOn() { toggle(true); }
    void toggleOff() { toggle(false); }
    virtual bool state() const;
    void setShowSoft(bool showSoft) override;
    void setLearnedExpression(const QString& expression) override;
    QString learnedExpression() const override;
    // Steps: from 0 always on, from 1 off only when the value wraps (and the mirror for decValue).
    virtual void incValue();
    virtual void decValue();

    QString translatedString() const;
    int index() const { return state() ? 1 : 0; }
    // Any index other than 0 switches on, so 2 or -1 acts like 1.
    void setIndex(int index) { toggle(index != 0); }
    int numEntries() const { return 2; }
    QStringList entries() const;
    QStringList translatedEntries() const;

    // Returns the current value unchanged when the command is not one of its own or either value
    // is malformed.
    State transformValue(const State& current, const State& incoming) override;
    bool isSameCommand(const State& a, const State& b) const override;
    void notifyStateChanged() override;

    // Needs no object, so a bare tag can be tested before a record is read.
    static bool isTwoStateTag(int32_t type);

signals:
    void valueChanged();
    void toggled();
    void flashChanged();
    void stringChanged();
    void editableChanged();

public slots:
    // The change type is stored with the state to tell how it came about: 0 for a plain set, 1 and
    // 2 for steps up and down, 3 for the default.
    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;
    void setValueToDefault() override;
    // Controller steps ignore their arguments.
    void incValue(float diff, float limit, float lowLimit = 0, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    void decValue(float diff, float limit, float highLimit = 1, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    void resetNonValueRelated() override;
    // Labels longer than 31 bytes fill the 32-byte field without a NUL.
    void setStringForState(const QString& string, bool state);
    // Gives the label of either state, whichever is current, or empty text when there is no
    // two-state record.
    QString stringForState(bool state) const;
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
    QString getValueType() const { return valueKind(); }

protected:
    // The current value when it is a complete two-state record.
    bool current(State& value) const override;
};

class ActionHoldTranslator : public TwoStateTranslator
{
    Q_OBJECT

public:
    using TwoStateTranslator::TwoStateTranslator;
    QString valueKind() const override;
};

// Holds no state of its own: a pulse is two ordinary toggles, so from off it adds one to the
// switch-on count once both are applied in order.
class ActionTriggerTranslator : public TwoStateTranslator
{
    Q_OBJECT

public:
    using TwoStateTranslator::TwoStateTranslator;
    QString valueKind() const override;

public slots:
    // A pulse: on, then at once off again.
    void trigger();
};

vey::refptr<ActionHoldTranslator> queryActionHoldTranslator(const Property* property);
