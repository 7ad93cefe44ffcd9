import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The chosen hot cue moved under the music: by a beat of the grid or by a hundredth of a
// second, earlier or later. Greyed out while the cue is empty.
Row {
    id: layer

    property int deck: 1
    property int cue: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    // Samples per step; a beat needs the grid's tempo.
    readonly property real fineStep: Math.round(sampleRate.value * 0.01)
    readonly property real beatStep: gridTempo.unnormalized > 0 ? Math.round(sampleRate.value * 60 / gridTempo.unnormalized) : 0

    spacing: 8

    State.QmlStateNode { id: exists; path: layer.base + "QuickCue" + layer.cue + "Exists" }
    State.QmlStateNode { id: position; path: layer.base + "QuickCue" + layer.cue + "Position" }
    State.QmlStateNode { id: setPosition; path: layer.base + "QuickCue" + layer.cue + "SetPosition" }
    State.QmlStateNode { id: sampleRate; path: layer.base + "SampleRate" }
    State.QmlStateNode { id: gridTempo; path: layer.base + "OriginalTempo" }

    function move(samples) {
        setPosition.setUnnormalized(Math.max(0, position.unnormalized + samples))
    }

    Repeater {
        model: [
            { name: "cueMoveBeatBackward", glyph: "\u25C0\u25C0", beats: -1, fine: 0 },
            { name: "cueMoveBackward", glyph: "\u25C0", beats: 0, fine: -1 },
            { name: "cueMoveForward", glyph: "\u25B6", beats: 0, fine: 1 },
            { name: "cueMoveBeatForward", glyph: "\u25B6\u25B6", beats: 1, fine: 0 }
        ]
        delegate: Items.Button {
            objectName: modelData.name + layer.deck
            width: (layer.width - 3 * layer.spacing) / 4
            height: 64
            fontSize: 26
            text: modelData.glyph
            enabled: exists.on && setPosition.available && sampleRate.value > 0
                     && (modelData.beats === 0 || layer.beatStep > 0)
            onClicked: layer.move(modelData.beats * layer.beatStep + modelData.fine * layer.fineStep)
        }
    }
}
