/*
 * Helpers that read and write the value of one deck property each, and turn configuration entries
 * into numbers or flags. Simple kinds are read from a copy of the current state after a check of
 * its type tag; the rest go through the translator object, found by a cast that gives null for a
 * missing property or another kind. The number function ties the readers together: it picks one by
 * type tag, and configNumber and configFlag are built on it. No state is kept here, so calls need
 * no particular order.
 */
#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"

#include "translators/DoubleTranslator.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <cmath>

namespace deckprops {

namespace {

// The one place that copes with a null property and a translator of another class, so callers test
// a single pointer. The result is borrowed from the property; the helpers here use it at once and
// don't keep it.
template <class T> T* translatorOf(const Property* property)
{
    if (!property)
        return nullptr;
    return dynamic_cast<T*>(property->translator().get());
}

// These three kinds share the on/off byte that isOn reads at TwoStateLayout::Value; for other
// kinds that offset would mean something else.
bool isTwoStateKind(int32_t type)
{
    return type == StateTag::TwoState || type == StateTag::ActionHold || type == StateTag::ActionTrigger;
}

} // namespace

bool isOn(const Property* property)
{
    if (!property)
        return false;
    const State value = property->currentValue();
    return isTwoStateKind(value.type) && value.readOr<uint8_t>(TwoStateLayout::Value, 0) != 0;
}

void setOn(Property* property, bool on)
{
    if (auto* t = translatorOf<TwoStateTranslator>(property))
        t->toggle(on);
}

void setOnIfChanged(Property* property, bool on)
{
    // A null property or another kind reads as off, so asking for on still calls setOn, which
    // finds no translator and writes nothing.
    if (isOn(property) != on)
        setOn(property, on);
}

QString text(const Property* property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

void setText(Property* property, const QString& text)
{
    if (property)
        property->setState(StateValue::makeString(text));
}

QColor color(const Property* property)
{
    if (!property)
        return QColor();
    const State value = property->currentValue();
    // The alpha byte comes first in the value but last in QColor: bytes 255, 10, 20, 30 become
    // QColor(10, 20, 30, 255). The size test guards the four reads.
    if (value.type == StateTag::Color && value.size >= 4)
        return QColor(value.data[1], value.data[2], value.data[3], value.data[0]);
    if (value.type == StateTag::String) {
        const State parsed = StateValue::makeColorFromString(StateValue::stringText(value));
        return QColor(parsed.data[1], parsed.data[2], parsed.data[3], parsed.data[0]);
    }
    return QColor();
}

void setColor(Property* property, const QColor& color)
{
    if (property)
        property->setState(StateValue::makeColor(color));
}

int integer(const Property* property)
{
    if (!property)
        return 0;
    const State value = property->currentValue();
    return value.type == StateTag::Integer ? value.readOr<int32_t>(IntegerLayout::Value, 0) : 0;
}

void setInteger(Property* property, int value)
{
    if (auto* t = translatorOf<IntegerTranslator>(property))
        t->setUnnormalized(value);
}

float normalized(const Property* property)
{
    auto* t = translatorOf<NormalizedFloatTranslator>(property);
    return t ? t->value() : 0.0f;
}

float unnormalized(const Property* property)
{
    // Asks for the general controller translator, while setUnnormalized needs the normalized-float
    // one, so a property that can be read here can't necessarily be written there.
    if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        return t->unnormalized();
    return 0.0f;
}

void setUnnormalized(Property* property, float value)
{
    if (auto* t = translatorOf<NormalizedFloatTranslator>(property))
        t->setUnnormalized(value);
}

void setNormalized(Property* property, float value)
{
    if (auto* t = translatorOf<NormalizedFloatTranslator>(property))
        t->setValue(value);
}

double doubleValue(const Property* property)
{
    if (auto* t = translatorOf<DoubleTranslator>(property))
        return t->value();
    return 0.0;
}

void setDouble(Property* property, double value)
{
    if (auto* t = translatorOf<DoubleTranslator>(property))
        t->setValue(value);
}

void setToDefault(Property* property)
{
    if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        t->setValueToDefault();
}

int selectedIndex(const Property* property)
{
    if (auto* t = translatorOf<StringListTranslator>(property))
        return t->currentIndex();
    return -1;
}

void setSelectedIndex(Property* property, int index)
{
    if (auto* t = translatorOf<StringListTranslator>(property))
        t->setCurrentIndex(index);
}

QStringList entries(const Property* property)
{
    if (auto* t = translatorOf<StringListTranslator>(property))
        return t->entries();
    return {};
}

QString displayText(const Property* property)
{
    if (!property)
        return {};
    const State value = property->currentValue();
    if (value.type == StateTag::String)
        return StateValue::stringText(value);
    if (auto* t = translatorOf<StringListTranslator>(property))
        return t->string();
    return {};
}

void selectText(Property* property, const QString& text)
{
    if (auto* t = translatorOf<StringListTranslator>(property))
        if (t->entries().contains(text))
            t->setString(text);
}

bool editable(const Property* property)
{
    if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        return t->editable();
    return false;
}

void setEditable(Property* property, bool editable)
{
    if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        t->setEditable(editable);
}

void setEditableIfChanged(Property* property, bool on)
{
    if (editable(property) != on)
        setEditable(property, on);
}

bool flashing(const Property* property)
{
    // Time values have a translator class of their own with its own flashing mark, so it is tried
    // first; setFlashing uses the same order.
    if (auto* time = translatorOf<ExternalTimeControllerTranslator>(property))
        return time->flashing();
    auto* t = translatorOf<ExternalControllerTranslator>(property);
    return t && t->flashing();
}

void setFlashing(Property* property, bool flashing)
{
    if (auto* time = translatorOf<ExternalTimeControllerTranslator>(property))
        time->setFlashing(flashing);
    else if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        t->setFlashing(flashing);
}

double timeSeconds(const Property* property)
{
    // Without a time translator the zeros stay and the result is 0.0. The fields carry the sign,
    // so a plain sum works: 1, 2, 3 and 45 give 3600 + 120 + 3 + 0.45 = 3723.45.
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    if (auto* t = translatorOf<ExternalTimeControllerTranslator>(property))
        t->time(hours, minutes, seconds, hundredths);
    return hours * 3600.0 + minutes * 60.0 + seconds + hundredths / 100.0;
}

void setTimeSeconds(Property* property, double seconds)
{
    auto* t = translatorOf<ExternalTimeControllerTranslator>(property);
    // The bound keeps the hour count within int; converting a larger or non-finite double to int
    // is undefined.
    if (!t || !std::isfinite(seconds) || std::fabs(seconds) > 2147483647.0 * 3600.0)
        return;
    // Truncation, not floor, gives the parts the sign of the input: -3723.5 becomes -1 hour, -2
    // minutes, -3 seconds and -50 hundredths, which timeSeconds adds up again.
    const double hours = std::trunc(seconds / 3600.0);
    double rest = seconds - hours * 3600.0;
    const double minutes = std::trunc(rest / 60.0);
    rest -= minutes * 60.0;
    const double whole = std::trunc(rest);
    // Cut off, not rounded: 1.999 seconds gives 99 hundredths, so no carry into the seconds is
    // needed.
    const double hundredths = std::trunc((rest - whole) * 100.0);
    t->setTime(int(hours), int(minutes), int(whole), int(hundredths));
}

int changeKind(const Property* property)
{
    return property ? ExternalControllerTranslator::headerChangeKind(property->currentValue()) : 0;
}

bool isBookkeepingChange(const Property* property)
{
    // Values without a controller translator have no such header, so their changes count as real
    // ones.
    if (!translatorOf<ExternalControllerTranslator>(property))
        return false;
    return changeKind(property) > 4;
}

double configNumber(StateMap* map, const char* path, double fallback)
{
    if (!map || !map->hasProperty(QByteArray(path)))
        return fallback;
    // The handle from findProperty lives until this expression ends, which keeps the raw pointer
    // valid during the call.
    return number(map->findProperty(path).get(), fallback);
}

double number(const Property* p, double fallback)
{
    if (!p)
        return fallback;
    const State value = p->currentValue();
    switch (value.type) {
    case StateTag::TwoState:
    case StateTag::ActionHold:
    case StateTag::ActionTrigger:
        return isOn(p) ? 1.0 : 0.0;
    case StateTag::Integer:
        return integer(p);
    case StateTag::Double:
        return doubleValue(p);
    case StateTag::NormalizedFloat:
        return unnormalized(p);
    case StateTag::String: {
        const QString t = text(p).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1.0;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0.0;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? d : fallback;
    }
    default:
        return fallback;
    }
}

bool configFlag(StateMap* map, const char* path)
{
    // A number other than zero counts as on, so "0.5" is true; an absent path or unreadable text
    // is false.
    return configNumber(map, path, 0.0) != 0.0;
}

} // namespace deckprops
