import QtQuick 2.12
import Tessel 1.0
import "../../../../Common/StateNodes" as State

// One hot cue on the scrolling waveform, in the pad's colour, while the cue is set.
CueMarker {
    id: quickCue

    property int deck: 1
    property int number: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/QuickCue" + number

    State.QmlStateNode { id: exists; path: quickCue.base + "Exists" }
    State.QmlStateNode { id: position; path: quickCue.base + "Position" }
    State.QmlStateNode { id: colour; path: quickCue.base + "Color" }

    objectName: "waveformQuickCue" + deck + "_" + number
    visible: exists.on
    samplePosition: position.available ? position.translator.unnormalized : 0
    color: colour.color.a > 0 ? colour.color : "#ffffff"
    // The head at the bottom, so that a hot cue on the cue point leaves both visible.
    flip: 1
}
