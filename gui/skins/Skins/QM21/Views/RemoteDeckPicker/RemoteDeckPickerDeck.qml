import QtQuick 2.12
import "../../../EmbeddedCommon"

// One deck the track or key can come from: its number, its track and tempo, lit while it
// plays. A deck without an analysed track cannot be picked.
Rectangle {
    id: deckItem

    // A LocalData or RemoteData of the deck.
    property var info: null
    property int deck: 1
    readonly property bool pickable: info !== null && info.analyzed

    signal picked()

    Identifiers { id: ids }

    height: 96
    radius: 6
    color: area.pressed && pickable ? Qt.lighter(ids.button, 1.4) : ids.button
    border.color: info && info.playing ? ids.play : "transparent"
    border.width: 2
    opacity: pickable ? 1.0 : 0.4

    Text {
        id: number
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        color: ids.text
        font.pixelSize: 34
        font.bold: true
        text: deckItem.deck
    }
    Column {
        anchors { left: number.right; right: bpm.left; leftMargin: 16; rightMargin: 12; verticalCenter: parent.verticalCenter }
        Text {
            width: parent.width
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 22
            text: !deckItem.info || deckItem.info.title.length === 0 ? qsTr("No track") : deckItem.info.title
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            visible: text.length > 0
            color: ids.dimText
            font.pixelSize: 18
            text: deckItem.info ? deckItem.info.artist : ""
        }
    }
    Text {
        id: bpm
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        color: ids.dimText
        font.pixelSize: 22
        text: deckItem.info && deckItem.info.bpm > 0 ? deckItem.info.bpm.toFixed(1) : ""
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: deckItem.pickable
        onClicked: deckItem.picked()
    }
}
