#include "mixer/MixerProps.h"

#include "deck/controls/PropertyAccess.h"

#include "statetree/StateMap.h"
#include "statetree/Translator.h"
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
    auto* t = property ? dynamic_cast<ExternalControllerTranslator*>(property->translator().get()) : nullptr;
    return t ? t->value() : 0.0f;
}

bool ignored(const Property* property)
{
    return deckprops::isBookkeepingChange(property);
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
