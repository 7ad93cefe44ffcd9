/*
 * Reads and replaces a single stored double, and carries it through JSON as a number. Every read
 * goes through doubleOf, which answers 0 for another kind, and every write ends in setValue, which
 * refuses a property that doesn't already hold a double.
 */
#include "translators/DoubleTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonValue>

using namespace translators;

namespace {

double doubleOf(const State& v)
{
    if (v.type != StateTag::Double) {
        qCDebug(lcTranslator) << "Double: Wrong Type";
        return 0.0;
    }
    return v.readOr<double>(0, 0.0);
}

} // namespace

DoubleTranslator::DoubleTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

double DoubleTranslator::value() const
{
    return doubleOf(snapshot());
}

int DoubleTranslator::unnormalized() const
{
    // -2.7 gives -2, and 3e9 gives 2147483647.
    return saturatingTruncate<int32_t>(value());
}

void DoubleTranslator::setValue(double value)
{
    if (cachedType() != StateTag::Double) {
        qCDebug(lcTranslator) << "Double: Wrong Type";
        return;
    }
    uint8_t* p = nullptr;
    State changed = StateValue::allocate(StateTag::Double, 8, &p);
    // The new value's bytes are filled in before it is handed over.
    put<double>(p, 0, finiteOrZero(value));
    replaceValue(changed);
}

void DoubleTranslator::notifyStateChanged()
{
    emit valueChanged();
    Translator::notifyStateChanged();
}

void DoubleTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("value"), doubleOf(state));
}

void DoubleTranslator::fromJson(QJsonObject json)
{
    const double x = json.value(QStringLiteral("value")).toDouble(0.0);
    // setValue writes even an equal number, so the comparison is made here. A missing "value"
    // counts as 0.
    if (x != value())
        setValue(x);
}
