#pragma once

// The configuration a full routing pass needs (cue, zone out and recorder on, four decks),
// shared by the allocation check and the routing benchmark.

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QString>

inline vey::refptr<StateMap> makeRoutingStateMap(const QString& statePath)
{
    registerMappingTranslators();
    vey::refptr<StateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    for (const char* key : {"/Configuration/CueChannel", "/Configuration/ZoneOut", "/Configuration/Recorder"})
        map->createProperty(QByteArray(key), StateValue::makeString("true"), false);
    map->createProperty(QByteArray("/Configuration/NumberOfDecks"), StateValue::makeString("4"), false);
    map->createProperty(QByteArray("/Client/Locations/StatePath"), StateValue::makeString(statePath), false);
    return map;
}
