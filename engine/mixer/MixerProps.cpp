/*
 * Stateless helpers with which the mixer's controls look up properties, read them as flags or
 * positions, build state values and attach observers; flag and bookkeeping questions are passed on
 * to deckprops.
 */
#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

namespace mixerprops {

vey::refptr<Property> existing(StateMap* map, const QByteArray& path)
{
    if (!map || !map->hasProperty(path))
        return {};
    return map->findProperty(path);
}

bool config(StateMap* map, const char* key)
{
    return deckprops::configFlag(map, key);
}

float position(const Property* property)
{
    // The cast tells a controllable value from other kinds: a null property, or a translator of
    // another class, leaves t null and reads as 0. The value is returned as the translator holds
    // it, with no clamping here, so a caller that needs a strict range clamps it.
    auto* t = property ? dynamic_cast<ExternalControllerTranslator*>(property->translator().get()) : nullptr;
    return t ? t->value() : 0.0f;
}

bool ignored(const Property* property)
{
    return deckprops::isBookkeepingChange(property);
}

State twoState(const char* off, const char* on, bool state)
{
    return StateValue::makeTwoState(state, state, off, on, false);
}

State normalized(float value, float minimum, float maximum, float grid, int curve, const char* format)
{
    return StateValue::makeNormalizedFloat(format, curve, 0, value, value, minimum, maximum, grid);
}

void observe(Property* property, Property::Observer* observer)
{
    if (property && observer)
        property->addObserver(observer);
}

void unobserve(Property* property, Property::Observer* observer)
{
    if (property && observer)
        property->removeObserver(observer);
}

} // namespace mixerprops
