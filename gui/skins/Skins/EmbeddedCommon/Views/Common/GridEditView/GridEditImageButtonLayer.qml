import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The grid's arrows: the downbeat a beat earlier or later, the whole grid slid while held, and
// the tempo stepped while held. Each is greyed out while the engine does not take it (no
// analysed grid, or the play position outside the grid's last tempo).
Row {
    id: buttons

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    spacing: 8
    readonly property real buttonWidth: (width - 5 * spacing) / 6

    State.QmlStateNode { id: shiftBackward; path: buttons.base + "OffsetPhaseBackward" }
    State.QmlStateNode { id: shiftForward; path: buttons.base + "OffsetPhaseForward" }
    State.QmlStateNode { id: nudgeBackward; path: buttons.base + "NudgePhaseBackward" }
    State.QmlStateNode { id: nudgeForward; path: buttons.base + "NudgePhaseForward" }
    State.QmlStateNode { id: tempoDown; path: buttons.base + "DecrementTempo" }
    State.QmlStateNode { id: tempoUp; path: buttons.base + "IncrementTempo" }

    Items.Button {
        objectName: "gridNudgeBackward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25C0\u25C0"
        enabled: nudgeBackward.available && nudgeBackward.editable
        lit: nudgeBackward.on
        // Runs until the finger lifts (or slides off).
        onHeld: nudgeBackward.set(true)
        onReleased: nudgeBackward.set(false)
    }
    Items.Button {
        objectName: "gridShiftBackward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25C0"
        enabled: shiftBackward.available && shiftBackward.editable
        onClicked: shiftBackward.trigger()
    }
    Items.Button {
        objectName: "gridShiftForward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25B6"
        enabled: shiftForward.available && shiftForward.editable
        onClicked: shiftForward.trigger()
    }
    Items.Button {
        objectName: "gridNudgeForward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25B6\u25B6"
        enabled: nudgeForward.available && nudgeForward.editable
        lit: nudgeForward.on
        // Runs until the finger lifts (or slides off).
        onHeld: nudgeForward.set(true)
        onReleased: nudgeForward.set(false)
    }
    Items.Button {
        objectName: "gridTempoDown" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u2212"
        enabled: tempoDown.available && tempoDown.editable
        lit: tempoDown.on
        // Runs until the finger lifts (or slides off).
        onHeld: tempoDown.set(true)
        onReleased: tempoDown.set(false)
    }
    Items.Button {
        objectName: "gridTempoUp" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "+"
        enabled: tempoUp.available && tempoUp.editable
        lit: tempoUp.on
        // Runs until the finger lifts (or slides off).
        onHeld: tempoUp.set(true)
        onReleased: tempoUp.set(false)
    }
}
