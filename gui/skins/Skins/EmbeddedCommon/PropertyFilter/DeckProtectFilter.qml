import QtQuick 2.12
import "../../Common/StateNodes" as State

// "Lock Playing Deck": a deck that plays takes no other track. The engine refuses such a load
// without a word; refused here, the DJ is told why.
LoadToDeckFilter {
    id: protection

    readonly property bool locked: lock.text === "On"

    objectName: "deckProtectFilter" + deck
    active: deckPlaying && locked

    State.QmlStateNode { id: lock; path: "/Client/Preferences/Profile/Application/LockPlayingDeck" }
}
