#pragma once

#include "core/statetree/Translator.h"

#include <QColor>

// A colour (tag 16): alpha, red, green and blue bytes, replaced as a whole.
class ColorTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY valueChanged)

public:
    explicit ColorTranslator(const vey::WeakRef<Property>& property);

    QColor color() const;
    void setColor(const QColor& color);
    // "#aarrggbb", lower case.
    QString string() const override;
    // "#aarrggbb", or any colour text the toolkit reads; other texts store the invalid colour.
    void setString(const QString& text);

    // Only whole colour values are taken.
    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
