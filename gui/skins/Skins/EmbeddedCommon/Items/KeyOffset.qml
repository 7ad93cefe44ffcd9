import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// How many semitones the key change moves a deck's key ("+2", "-1"); nothing while it is 0.
Text {
    id: keyOffset

    property int deck: 1
    readonly property int semitones: offset.available ? offset.unnormalized : 0

    Identifiers { id: ids }
    State.QmlStateNode { id: offset; path: "/Engine/Deck" + keyOffset.deck + "/Track/KeyOffset" }

    objectName: "keyOffset" + deck
    visible: semitones !== 0
    color: ids.selection
    font.pixelSize: 18
    font.bold: true
    text: semitones > 0 ? "+" + semitones : String(semitones)
}
