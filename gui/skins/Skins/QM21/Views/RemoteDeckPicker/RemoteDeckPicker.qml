import QtQuick 2.12
import "../../../EmbeddedCommon"
import "../../../EmbeddedCommon/Items" as Items
import "../../../Common/StateNodes" as State

// The engine's question when a deck's instant double or key sync has more than one deck to
// take from: this player's other decks and those of the players on the network, a tap answers
// with the player's id and the deck's number. CANCEL, or the engine's own answer, closes it.
Rectangle {
    id: picker

    readonly property var hosts: typeof TesselGUI !== "undefined" && TesselGUI && typeof TesselGUI.getHostModel === "function"
                                 ? TesselGUI.getHostModel() : null
    readonly property int localDecks: Math.max(1, Math.round(Number(deckCount.text) || 2))
    readonly property int askingDeck: Math.round(Number(activeDeck.text) || 0)

    Identifiers { id: ids }
    State.QmlStateNode { id: show; path: "/GUI/ShowRemoteDeckPicker" }
    State.QmlStateNode { id: context; path: "/Client/Librarian/DevicesController/RemoteDeckPickerContext" }
    State.QmlStateNode { id: answer; path: "/Client/Librarian/DevicesController/RemoteDeckPickerInformation" }
    State.QmlStateNode { id: networkId; path: "/Network/NetworkId" }
    State.QmlStateNode { id: activeDeck; path: "/GUI/Decks/Deck/ActiveDeck" }
    State.QmlStateNode { id: deckCount; path: "/Configuration/NumberOfDecks" }

    function pick(hostId, deck) {
        if (!answer.available)
            return
        answer.translator.string = JSON.stringify({ "uuid": hostId, "deckIndex": deck })
    }

    objectName: "remoteDeckPicker"
    visible: show.on
    color: "#99000000"

    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors { fill: parent; margins: 40 }
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        Text {
            id: heading
            objectName: "remoteDeckPickerTitle"
            anchors { left: parent.left; right: cancel.left; top: parent.top; margins: 20 }
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: context.unnormalized === 2 ? qsTr("Key sync: pick the deck whose key to take")
                                             : qsTr("Instant double: pick the deck to copy")
        }
        Items.Button {
            id: cancel
            objectName: "cancelRemoteDeckPicker"
            anchors { right: parent.right; top: parent.top; margins: 12 }
            width: 160
            height: 60
            text: qsTr("CANCEL")
            onClicked: show.set(false)
        }
        Flickable {
            anchors { left: parent.left; right: parent.right; top: cancel.bottom; bottom: parent.bottom; margins: 20 }
            clip: true
            contentHeight: players.height
            Grid {
                id: players
                width: parent.width
                columns: 2
                columnSpacing: 24
                rowSpacing: 24
                RemoteDeckPickerPlayer {
                    objectName: "remoteDeckPickerLocal"
                    width: (players.width - players.columnSpacing) / 2
                    hostId: networkId.text
                    name: qsTr("This player")
                    deckCount: picker.localDecks
                    askingDeck: picker.askingDeck
                    deckNamePrefix: "remoteDeckPickerLocalDeck"
                    onPicked: picker.pick(hostId, deck)
                }
                Repeater {
                    model: picker.hosts
                    delegate: RemoteDeckPickerPlayer {
                        id: peer
                        readonly property string peerId: model.uuid !== undefined ? String(model.uuid) : ""
                        // A player that never answered mirrors nothing here: every mirror stays in the
                        // state tree, and greetings cost nothing to make up.
                        readonly property bool answered: model.connected === true && peerId !== networkId.text
                        JsonRetriever { id: peerDecks; hostId: peer.answered ? peer.peerId : ""; remotePath: "/Engine/DeckCount" }
                        objectName: "remoteDeckPickerPlayer" + index
                        width: (players.width - players.columnSpacing) / 2
                        // Only players whose decks this player follows.
                        visible: answered && peerDecks.node.available
                        hostId: peerId
                        name: model.name !== undefined && String(model.name).length > 0 ? String(model.name) : peerId
                        remote: true
                        deckCount: !visible ? 0 : peerDecks.value >= 1 ? Math.min(Math.round(peerDecks.value), 4) : 4
                        deckNamePrefix: "remoteDeckPickerPlayer" + index + "Deck"
                        onPicked: picker.pick(hostId, deck)
                    }
                }
            }
        }
    }
}
