import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The track's own tempo from its beat grid, whatever the tempo fader makes of it; nothing while
// the deck has no analysed track or its analysis found no beat.
Text {
    id: coreBpm

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    Identifiers { id: ids }
    State.QmlStateNode { id: analysed; path: coreBpm.base + "SongAnalyzed" }
    State.QmlStateNode { id: tempo; path: coreBpm.base + "OriginalTempo" }
    State.QmlStateNode { id: analysis; path: coreBpm.base + "AnalysisState" }

    objectName: "coreBpm" + deck
    visible: analysed.on && tempo.available && analysis.text !== "No Beat Found"
    color: ids.dimText
    font.pixelSize: 14
    text: qsTr("TRACK %1").arg(tempo.unnormalized.toFixed(1))
}
