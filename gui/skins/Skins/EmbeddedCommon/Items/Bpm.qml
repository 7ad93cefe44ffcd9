import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// A deck's tempo as the pitch fader leaves it.
Column {
    id: bpm

    property int deck: 1

    Identifiers { id: ids }
    State.QmlStateNode { id: tempo; path: "/Engine/Deck" + bpm.deck + "/CurrentBPM" }

    Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("BPM") }
    Text {
        objectName: "bpm" + bpm.deck
        color: ids.text
        font.pixelSize: 40
        font.bold: true
        text: tempo.text.length > 0 ? tempo.text : "--"
    }
}
