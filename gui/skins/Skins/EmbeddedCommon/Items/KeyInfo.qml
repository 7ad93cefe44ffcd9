import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The key a deck's track sounds in now (its own key moved by the tempo or the key change), in
// the key notation of the preferences, with the key change's semitones; "--" while the track has
// no key.
Row {
    id: keyInfo

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: keyInfo.base + "SongLoaded" }
    State.QmlStateNode { id: key; path: keyInfo.base + "CurrentKey" }

    spacing: 6

    Text {
        anchors.baseline: keyText.baseline
        color: ids.dimText
        font.pixelSize: 16
        text: qsTr("KEY")
    }
    Text {
        id: keyText
        objectName: "key" + keyInfo.deck
        color: ids.text
        font.pixelSize: 20
        font.bold: true
        text: loaded.on && key.text.length > 0 ? key.text : "--"
    }
    KeyOffset {
        anchors.baseline: keyText.baseline
        deck: keyInfo.deck
    }
}
