/*
 * Registers one redirect per configured deck at construction, so that code using the old tempo
 * path reaches the current property.
 */
#include "engine/root/LegacyControl.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"

LegacyControl::LegacyControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "", stateMap)
{
    StateMap* map = stateMap.get();
    if (!map)
        return;
    const int decks = int(deckprops::configNumber(map, "/Configuration/NumberOfDecks", 0.0));
    for (int n = 1; n <= decks; ++n) {
        // Deck numbers start at 1: a count of 2 redirects Deck1 and Deck2, the fallback of 0 none.
        const QByteArray deck = "/Engine/Deck" + QByteArray::number(n);
        vey::refptr<RedirectProperty> redirect = map->redirectProperty(deck + "/Track/CurrentBPM");
        redirect->setTarget(deck + "/CurrentBPM");
        m_redirects.push_back(redirect);
    }
}

LegacyControl::~LegacyControl() = default;
