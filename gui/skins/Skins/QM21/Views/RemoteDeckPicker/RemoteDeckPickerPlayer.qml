import QtQuick 2.12
import "../../../EmbeddedCommon"

// One player and its decks. This player leaves out the deck that asked.
Column {
    id: player

    property string hostId
    property string name
    property bool remote: false
    property int deckCount: 2
    // This player's deck that asked; 0 for another player.
    property int askingDeck: 0
    property string deckNamePrefix: "remoteDeckPickerDeck"

    signal picked(string hostId, int deck)

    Identifiers { id: ids }

    spacing: 8

    Text {
        width: player.width
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 24
        font.bold: true
        text: player.name
    }
    Repeater {
        model: player.deckCount
        delegate: RemoteDeckPickerDeck {
            objectName: player.deckNamePrefix + deck
            width: player.width
            deck: index + 1
            visible: deck !== player.askingDeck
            info: player.remote ? remoteData : localData
            onPicked: player.picked(player.hostId, deck)
            LocalData { id: localData; deck: index + 1 }
            RemoteData { id: remoteData; hostId: player.remote ? player.hostId : ""; deck: index + 1 }
        }
    }
}
