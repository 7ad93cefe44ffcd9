import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The colour of one player's deck layer, as its decks and jog rings show it; a tap edits it.
Rectangle {
    id: box

    property int player: 1
    property string deckLayer: "A"
    readonly property color deckColor: colour.color

    signal clicked()

    Identifiers { id: ids }
    State.QmlStateNode {
        id: colour
        path: "/Client/Preferences/Profile/Application/PlayerColor" + box.player + box.deckLayer
    }

    width: 88
    height: 56
    radius: 6
    color: colour.available ? colour.color : ids.button
    border.color: area.pressed ? ids.text : ids.panel
    border.width: 2
    opacity: colour.available ? 1.0 : 0.4

    Text {
        anchors.centerIn: parent
        color: ids.background
        font.pixelSize: 20
        font.bold: true
        text: box.deckLayer
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: colour.available
        onClicked: box.clicked()
    }
}
