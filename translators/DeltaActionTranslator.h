/*
 * Declares the translator for relative controls, both a Translator, which owns the property and
 * its change signals, and an ExternalControllerTranslator, which scripts call without knowing the
 * kind. The command numbers link the two sides: the setters send them and transformValue applies
 * them. Operations that need a position have little to do here, so the default is 0 and storing
 * does nothing.
 */
#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

// Relative controls (tag 7): jog wheels and endless encoders. Each step writes the movement
// itself, so two equal steps are two changes; nothing accumulates in the value.
class DeltaActionTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY valueChanged)

public:
    // Sent as the type of an incoming value, in place of a value tag. They must stay one unbroken
    // run from Set to ResetNonValueRelated, because transformValue tests only the two ends.
    enum Command : int32_t
    {
        Set = 1030,
        StepUp = 1031,
        StepDown = 1032,
        SetFlashing = 1033,
        SetEditable = 1034,
        SetShowSoft = 1035,
        Restore = 1036,
        TakeOver = 1037,
        ResetNonValueRelated = 1038,
    };

    explicit DeltaActionTranslator(const vey::WeakRef<Property>& property);

    float value() const override;
    float defaultValue() const override { return 0.0f; }
    QString valueKind() const override;
    QString string() const override;
    // Texts written to the QML property are ignored.
    void setString(const QString&) {}
    void setFlashing(bool flashing) override;
    void setEditable(bool editable) override;
    float unnormalized() const override { return value(); }
    void setShowSoft(bool showSoft) override;
    double timestamp() const override;

    State transformValue(const State& current, const State& incoming) override;
    void resetNonValueRelated() override;
    void notifyStateChanged() override;

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
    // The default arguments count only for calls on this class; through the controller interface
    // every argument must be given.
    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;
    // The low limit and the two flags are accepted for the interface's sake and ignored.
    void incValue(float diff, float limit, float lowLimit = 0.0f, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    void decValue(float diff, float limit, float highLimit = 1.0f, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    void setValueToDefault() override;
    void storeState() override {}
    void restoreState() override;

private:
    // Overriding this is what makes the inherited lastChangeType(), flashing() and editable()
    // answer from the record.
    bool current(State& value) const override;
};
