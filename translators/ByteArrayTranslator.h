#pragma once

#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"

#include <QByteArray>

// Raw bytes (tag 15): artwork, update descriptions; and the drum deck's lanes (tag 23, 1024
// bytes each). Every write replaces the whole value.
class ByteArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QByteArray bytearray READ byteArray WRITE setByteArray NOTIFY valueChanged)
    Q_PROPERTY(qint64 size READ size NOTIFY valueChanged)

public:
    explicit ByteArrayTranslator(const vey::WeakRef<Property>& property);

    // The bytes of the value; a null array when the property holds no byte array.
    QByteArray byteArray() const;
    void setByteArray(const QByteArray& bytes);
    qint64 size() const;

    void notifyStateChanged() override;
    // The kinds this translator serves: byte arrays and the drum deck's 1024-byte lanes.
    static bool isBytes(int32_t type) { return type == StateTag::ByteArray || type == StateTag::BPCLane; }

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
