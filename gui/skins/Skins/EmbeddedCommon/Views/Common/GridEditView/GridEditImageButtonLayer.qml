import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The grid's arrows: the downbeat a beat earlier or later, the whole grid slid while held, and
// the tempo stepped while held. Each is greyed out while the engine does not take it (no
// analysed grid, or the play position outside the grid's last tempo).
Row {
    id: layer

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    spacing: 8

    State.QmlStateNode { id: shiftBackward; path: layer.base + "OffsetPhaseBackward" }
    State.QmlStateNode { id: shiftForward; path: layer.base + "OffsetPhaseForward" }
    State.QmlStateNode { id: nudgeBackward; path: layer.base + "NudgePhaseBackward" }
    State.QmlStateNode { id: nudgeForward; path: layer.base + "NudgePhaseForward" }
    State.QmlStateNode { id: tempoDown; path: layer.base + "DecrementTempo" }
    State.QmlStateNode { id: tempoUp; path: layer.base + "IncrementTempo" }

    Repeater {
        model: [
            { name: "gridNudgeBackward", glyph: "\u25C0\u25C0", node: nudgeBackward, hold: true },
            { name: "gridShiftBackward", glyph: "\u25C0", node: shiftBackward, hold: false },
            { name: "gridShiftForward", glyph: "\u25B6", node: shiftForward, hold: false },
            { name: "gridNudgeForward", glyph: "\u25B6\u25B6", node: nudgeForward, hold: true },
            { name: "gridTempoDown", glyph: "\u2212", node: tempoDown, hold: true },
            { name: "gridTempoUp", glyph: "+", node: tempoUp, hold: true }
        ]
        delegate: Items.Button {
            objectName: modelData.name + layer.deck
            width: (layer.width - 5 * layer.spacing) / 6
            height: 64
            fontSize: 26
            text: modelData.glyph
            enabled: modelData.node.available && modelData.node.editable
            lit: modelData.hold && modelData.node.on
            // A held arrow runs until the finger lifts (or slides off).
            onHeld: if (modelData.hold) modelData.node.set(true)
            onReleased: if (modelData.hold) modelData.node.set(false)
            onClicked: if (!modelData.hold) modelData.node.trigger()
        }
    }
}
