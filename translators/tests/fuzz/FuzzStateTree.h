/*
 * Builds a fixed tree on a given state map: a client node with eight properties and a deck node
 * below it with three more. The fuzz targets construct it on a new map, then use paths() to look
 * the properties up in that map and write to them or drive their translators. The tree object has
 * to stay alive while its properties are in use.
 */
#pragma once

// A small client tree with a kept property of each kind a controller or a state file sets.

#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QStringList>

namespace qm25fuzz {

struct StateTree
{
    explicit StateTree(const vey::refptr<StateMap>& map)
        : root(nullptr, "", map), client(&root, "Client", map), deck(&client, "Deck1", map)
    {
        const auto keep = StateNode::Keep;
        client.createProperty("Name", StateValue::makeString("Booth"), keep);
        client.createProperty("Play", StateValue::makeTwoState(false, false, "Off", "On", false), keep);
        client.createProperty(
            "Volume", StateValue::makeNormalizedFloat("%.0f %%", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.01f), keep);
        client.createProperty("Count", StateValue::makeIntegerWithDefault(1, 0, 16), keep);
        client.createProperty("Source", StateValue::fromQStringList({"USB", "SD", "Network"}), keep);
        client.createProperty("Ping", StateValue::makePing(), keep);
        client.createProperty("Position", StateValue::makeDouble(), keep);
        client.createProperty("Elapsed", StateValue::makeTime(), keep);
        deck.createProperty("Track", StateValue::makeString("none"), keep);
        deck.createProperty("Sync", StateValue::makeActionHold("Off", "On", false), keep);
        deck.createProperty("Cue", StateValue::makeActionTriggerValue("Cue", "Cue"), keep);
    }
    // Has to match the properties created in the constructor. The seed writers use the result of
    // the lookup without a check, so a path that names no property would break them.
    static const QStringList& paths()
    {
        static const QStringList list = {"/Client/Name",       "/Client/Play",     "/Client/Volume",
                                         "/Client/Count",      "/Client/Source",   "/Client/Ping",
                                         "/Client/Position",   "/Client/Elapsed",  "/Client/Deck1/Track",
                                         "/Client/Deck1/Sync", "/Client/Deck1/Cue"};
        return list;
    }

    // Declared parent first: members are constructed in this order, and client takes the address
    // of root and deck that of client. Destruction runs the other way, so a child goes before its
    // parent.
    StateNode root;
    StateNode client;
    StateNode deck;
};

} // namespace qm25fuzz
