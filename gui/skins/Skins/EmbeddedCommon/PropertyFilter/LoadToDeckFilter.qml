import QtQuick 2.12
import StateMap 1.0
import "../../Common/StateNodes" as State

// Keeps a request to load one deck (the browser's load buttons, a controller's) from the
// library while `active`, and tells the skin, which says why. A request let through loads as
// before.
QmlPropertyFilter {
    id: filter

    property int deck: 1
    readonly property bool deckPlaying: playState.on

    signal refused(int deck)

    filterProperty: Tessel.getProperty("/Client/Librarian/LoadToDeck" + deck)
    onUserInputRequired: refused(deck)

    State.QmlStateNode { id: playState; path: "/Engine/Deck" + filter.deck + "/PlayState" }
}
