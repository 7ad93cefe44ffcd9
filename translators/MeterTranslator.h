#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

// Level meters (tag 13): an overall, a left and a right level in dB. The engine hands in
// linear amplitudes continually; only changed levels become writes.
class MeterTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized NOTIFY valueChanged)
    Q_PROPERTY(float leftUnnormalized READ leftUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float rightUnnormalized READ rightUnnormalized NOTIFY valueChanged)

public:
    enum Command : int32_t
    {
        SetLevels = 1039,
        SetFlashing = 1040,
    };

    explicit MeterTranslator(const vey::WeakRef<Property>& property);

    // Linear amplitudes in; writes only when a level in dB changed (a silent level always
    // writes). Allocates nothing when nothing changed.
    void setLevels(float level, float left, float right);

    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;
    float value() const override;
    float unnormalized() const override { return value(); }
    float leftUnnormalized() const;
    float rightUnnormalized() const;
    void setFlashing(bool flashing) override;
    bool flashing() const override;
    float defaultValue() const override { return 0.0f; }
    // A slot like the other controller translators', so a node can reset it without its class.
    Q_SLOT void setValueToDefault() override;
    void incValue(float, float, float, bool, bool, double) override {}
    void decValue(float, float, float, bool, bool, double) override {}
    void storeState() override {}
    void restoreState() override {}
    QString valueKind() const override;
    QString string() const override { return QString(); }
    bool editable() const override { return true; }
    void setEditable(bool) override {}
    int lastChangeType() const override { return 0; }

    State transformValue(const State& current, const State& incoming) override;
    // Emits valueChanged only: meters change too often for the general stateChanged.
    void notifyStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;

private:
    float level(int32_t offset) const;
};
