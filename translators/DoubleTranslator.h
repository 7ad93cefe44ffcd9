#pragma once

#include "core/statetree/Translator.h"

// One double (tag 14): a plain number without range, format or controller semantics.
class DoubleTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit DoubleTranslator(const vey::WeakRef<Property>& property);

    double value() const;
    // Replaces the value whole, also when it is unchanged.
    void setValue(double value);
    // Truncated toward zero, saturating at the integer range.
    int unnormalized() const;
    void setUnnormalized(int value) { setValue(double(value)); }

    void notifyStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
