import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The chosen hot cue moved under the music: by a beat of the grid or by a hundredth of a
// second, earlier or later. Greyed out while the cue is empty.
Row {
    id: buttons

    property int deck: 1
    property int cue: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    // Samples per step; a beat needs the grid's tempo.
    readonly property real fineStep: Math.round(sampleRate.value * 0.01)
    readonly property real beatStep: gridTempo.unnormalized > 0 ? Math.round(sampleRate.value * 60 / gridTempo.unnormalized) : 0

    spacing: 8
    readonly property real buttonWidth: (width - 3 * spacing) / 4
    readonly property bool movable: exists.on && setPosition.available && sampleRate.value > 0

    State.QmlStateNode { id: exists; path: buttons.base + "QuickCue" + buttons.cue + "Exists" }
    State.QmlStateNode { id: position; path: buttons.base + "QuickCue" + buttons.cue + "Position" }
    State.QmlStateNode { id: setPosition; path: buttons.base + "QuickCue" + buttons.cue + "SetPosition" }
    State.QmlStateNode { id: sampleRate; path: buttons.base + "SampleRate" }
    State.QmlStateNode { id: gridTempo; path: buttons.base + "OriginalTempo" }

    function move(samples) {
        setPosition.setUnnormalized(Math.max(0, position.unnormalized + samples))
    }

    Items.Button {
        objectName: "cueMoveBeatBackward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25C0\u25C0"
        enabled: buttons.movable && buttons.beatStep > 0
        onClicked: buttons.move(-1 * buttons.beatStep + 0 * buttons.fineStep)
    }
    Items.Button {
        objectName: "cueMoveBackward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25C0"
        enabled: buttons.movable
        onClicked: buttons.move(0 * buttons.beatStep + -1 * buttons.fineStep)
    }
    Items.Button {
        objectName: "cueMoveForward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25B6"
        enabled: buttons.movable
        onClicked: buttons.move(0 * buttons.beatStep + 1 * buttons.fineStep)
    }
    Items.Button {
        objectName: "cueMoveBeatForward" + buttons.deck
        width: buttons.buttonWidth
        height: 64
        fontSize: 26
        text: "\u25B6\u25B6"
        enabled: buttons.movable && buttons.beatStep > 0
        onClicked: buttons.move(1 * buttons.beatStep + 0 * buttons.fineStep)
    }
}
