#pragma once

#include "core/statetree/Translator.h"

// A ping counter (tag 9): every ping is a change that observers see, carrying the two times.
class PingTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int toTime READ toTime NOTIFY timeChanged)
    Q_PROPERTY(int fromTime READ fromTime NOTIFY timeChanged)

public:
    enum Command : int32_t
    {
        Ping = 1055,
    };

    explicit PingTranslator(const vey::WeakRef<Property>& property);

    int toTime() const;
    int fromTime() const;
    Q_INVOKABLE void ping();

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void timeChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
