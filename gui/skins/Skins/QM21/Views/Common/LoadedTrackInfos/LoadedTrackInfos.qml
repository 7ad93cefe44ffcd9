import QtQuick 2.12
import "../../../../Common/StateNodes" as State

// The decks side by side, one per screen side: the deck each side shows now
// ("/GUI/Decks/ActiveDecks", which follows the deck layers), two decks before it is known.
Row {
    id: infos

    State.QmlStateNode { id: activeDecks; path: "/GUI/Decks/ActiveDecks" }

    readonly property var decks: activeDecks.entries.length > 0 ? activeDecks.entries : ["1", "2"]

    Repeater {
        model: infos.decks
        delegate: LoadedTrackInfo {
            deck: parseInt(modelData)
            width: infos.width / infos.decks.length
            height: infos.height
        }
    }
}
