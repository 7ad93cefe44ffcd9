import QtQuick 2.12
import "../../../../Common/StateNodes" as State

// One hot cue on the overview, in its pad's colour, while it is set.
WaveformOverviewCueMarker {
    id: quickCue

    property int deck: 1
    property int number: 1
    // The track's length in samples, to place the cue's sample on the overview.
    property real trackLength: 0
    readonly property string base: "/Engine/Deck" + deck + "/Track/QuickCue" + number

    State.QmlStateNode { id: exists; path: quickCue.base + "Exists" }
    State.QmlStateNode { id: position; path: quickCue.base + "Position" }
    State.QmlStateNode { id: colour; path: quickCue.base + "Color" }

    objectName: "overviewQuickCue" + deck + "_" + number
    fraction: exists.on && position.available && trackLength > 0
              ? position.translator.unnormalized / trackLength : -1
    color: colour.color.a > 0 ? colour.color : "#ffffff"
    // Half the height, from the bottom, so that a hot cue on the cue point leaves both visible.
    height: parent ? parent.height / 2 : 0
    y: parent ? parent.height / 2 : 0
}
