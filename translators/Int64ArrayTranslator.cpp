/*
 * Converts between a property value holding packed 8-byte integers and a vector or JSON list.
 * Reads go through elementsOf, which array() feeds with a snapshot and toJson with the state it is
 * handed. Writes by callers and from JSON meet in setArray, which sends the complete array, while
 * transformValue lets a well-formed array replace the current value and ignores anything else.
 */
#include "translators/Int64ArrayTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cstring>

using namespace translators;

Int64ArrayTranslator::Int64ArrayTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

QVector<int64_t> Int64ArrayTranslator::elementsOf(const State& value)
{
    QVector<int64_t> elements;
    if (value.type != StateTag::Int64Array) {
        qCDebug(lcTranslator) << "Int64Array: Wrong Type";
        return elements;
    }
    if (!value.data || value.size < 8)
        return elements;
    // Integer division drops an incomplete tail: 20 bytes give 2 elements, and the copy below
    // takes 16 bytes, so it stays inside the value.
    elements.resize(value.size / 8);
    std::memcpy(elements.data(), value.data, size_t(elements.size()) * 8);
    return elements;
}

QVector<int64_t> Int64ArrayTranslator::array() const
{
    return elementsOf(snapshot());
}

void Int64ArrayTranslator::setArray(const QVector<int64_t>& array)
{
    if (cachedType() != StateTag::Int64Array) {
        qCDebug(lcTranslator) << "Int64Array: Wrong Type";
        return;
    }
    // The byte count below is computed in int32_t, so more than 268435455 elements would overflow
    // it.
    if (array.size() > INT32_MAX / 8)
        return;
    replaceValue(makeByteCommand(StateTag::Int64Array, array.constData(), int32_t(array.size()) * 8));
}

State Int64ArrayTranslator::transformValue(const State& current, const State& incoming)
{
    // A whole array sent as a write becomes the value.
    if (incoming.type == StateTag::Int64Array && StateValue::isWellFormed(incoming))
        return incoming;
    return current;
}

void Int64ArrayTranslator::notifyStateChanged()
{
    emit arrayChanged();
    Translator::notifyStateChanged();
}

void Int64ArrayTranslator::toJson(QJsonObject& json, const State& state)
{
    QJsonArray data;
    for (int64_t element : elementsOf(state))
        data.append(double(element));
    json.insert(QStringLiteral("data"), data);
}

void Int64ArrayTranslator::fromJson(QJsonObject json)
{
    QVector<int64_t> elements;
    // A missing or non-array "data" yields no elements, so an empty array is written; an element
    // that is not a number counts as 0.
    for (const QJsonValue& element : json.value(QStringLiteral("data")).toArray())
        elements.append(saturatingTruncate<int64_t>(element.toDouble(0.0)));
    setArray(elements);
}

vey::refptr<Int64ArrayTranslator> queryInt64ArrayTranslator(const Property* property)
{
    return translatorCast<Int64ArrayTranslator>(property);
}
