import QtQuick 2.12
import "../../.."
import "../.." as Items
import "../../../../Common/StateNodes" as State

// One semitone down or up for a deck's key; the engine takes it only while key lock is on.
Items.Button {
    id: button

    property int deck: 1
    property bool up: true

    Identifiers { id: ids }
    State.QmlStateNode {
        id: action
        path: "/Engine/Deck" + button.deck + "/Track/" + (button.up ? "IncrementKey" : "DecrementKey")
    }

    objectName: (up ? "keyUp" : "keyDown") + deck
    width: 48
    height: 44
    fontSize: 22
    text: up ? "♯" : "♭"
    enabled: action.available && action.editable
    onHeld: action.set(true)
    onReleased: action.set(false)
}
