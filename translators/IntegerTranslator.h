#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

// Bounded integers (tag 10): counters and numbered choices with a minimum, a maximum, a default
// and a stored value. Code sets the integer with setUnnormalized; value() is its position in
// the range (0..1), the form faders and encoders use.
class IntegerTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(int unnormalized READ getUnnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int defaultValue READ defaultInteger NOTIFY defaultValueChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashingChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(QString valueType READ getValueType NOTIFY valueChanged)

public:
    enum Command : int32_t
    {
        Set = 1016,
        SetRange = 1018,
        Store = 1019,
        Restore = 1020,
        SetFlashing = 1021,
        SetEditable = 1022,
    };

    explicit IntegerTranslator(const vey::WeakRef<Property>& property);

    int getUnnormalized() const;
    // Clamped into the range.
    void setUnnormalized(int value);
    int minimum() const;
    int maximum() const;
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setString(const QString& text);
    int defaultInteger() const { return int(defaultValue()); }

    float value() const override;
    void storeState() override;
    void restoreState() override;
    QString string() const override;
    void setFlashing(bool flashing) override;
    void setEditable(bool editable) override;
    float unnormalized() const override;
    // Steps by at least one; wraps around the range or clamps to it.
    virtual void incValue(bool roundRobin, float diff, float rangeMax, float rangeMin);
    virtual void decValue(bool roundRobin, float diff, float rangeMin, float rangeMax);
    QString valueKind() const override;

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void minimumChanged();
    void maximumChanged();
    void flashingChanged();
    void editableChanged();
    void stringChanged();

public slots:
    // A position in [0, 1]; one outside is logged and clamped.
    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;
    void incValue(float diff, float rangeMax, float rangeMin, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    void decValue(float diff, float rangeMin, float rangeMax, bool roundRobin = true,
                  bool unNormalized = false, double timestamp = 0) override;
    const char* getType() const { return "IntegerValue"; }
    QString getValueType() const { return valueKind(); }
    // Sends the clamped value first when the range excludes it.
    void setRange(int minimumValue, int maximumValue);
    void setValueToDefault() override;
    float defaultValue() const override;
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;

private:
    bool current(State& value) const override;
    // current(), with the wrong-type message.
    bool checked(State& value) const;
    // Both step directions: by at least one, wrapped or clamped.
    void step(bool up, bool roundRobin, float diff, float rangeMin, float rangeMax);
};
