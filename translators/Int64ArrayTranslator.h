#pragma once

#include "core/statetree/Translator.h"

#include <QVector>

#include <cstdint>

// Lists of signed 64-bit integers (tag 17), such as track identifiers; always replaced whole.
class Int64ArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QVector<int64_t> array READ array WRITE setArray NOTIFY arrayChanged)

public:
    explicit Int64ArrayTranslator(const vey::WeakRef<Property>& property);

    QVector<int64_t> array() const;
    void setArray(const QVector<int64_t>& array);

    // Elements of a value (empty for another tag); a trailing part under 8 bytes is ignored.
    static QVector<int64_t> elementsOf(const State& value);

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void arrayChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};

vey::refptr<Int64ArrayTranslator> queryInt64ArrayTranslator(const Property* property);
