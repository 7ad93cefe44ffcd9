#pragma once

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <QString>

// The translator of a state property as the kind a model expects; null when the map, the
// property or a translator of that kind is missing, so that the model shows its neutral value.
namespace solano {

template <class T> vey::refptr<T> lookup(StateMap* map, const QString& path)
{
    if (!map || path.isEmpty())
        return {};
    return translatorCast<T>(map->findProperty(path));
}

// A deck path ("%1" the 1-based deck number).
template <class T> vey::refptr<T> deckLookup(StateMap* map, const char* pattern, int deckNumber)
{
    return lookup<T>(map, QString::fromLatin1(pattern).arg(deckNumber));
}

} // namespace solano
