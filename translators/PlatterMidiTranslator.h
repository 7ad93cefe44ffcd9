#pragma once

#include "core/statetree/Translator.h"

// Movement samples of a motorised platter (tag 26): angle difference and time stamps.
class PlatterMidiTranslator : public Translator
{
    Q_OBJECT

public:
    explicit PlatterMidiTranslator(const vey::WeakRef<Property>& property);

    void notifyStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
    // Replaces the whole sample.
    void setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs);
    double diff() const;
    double motorTimeStampDiffMs() const;
    double timeStampMs() const;

private:
    double field(int32_t offset) const;
};
