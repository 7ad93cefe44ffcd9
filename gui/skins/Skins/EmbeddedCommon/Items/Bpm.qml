import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// A deck's tempo as the pitch fader leaves it; nothing while the deck has no track, or has one
// whose analysis found no beat (the deck's working tempo is then no tempo of the track's).
Column {
    id: bpm

    property int deck: 1

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: "/Engine/Deck" + bpm.deck + "/Track/SongLoaded" }
    State.QmlStateNode { id: tempo; path: "/Engine/Deck" + bpm.deck + "/CurrentBPM" }
    State.QmlStateNode { id: analysis; path: "/Engine/Deck" + bpm.deck + "/Track/AnalysisState" }

    Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("BPM") }
    Text {
        objectName: "bpm" + bpm.deck
        color: ids.text
        font.pixelSize: 40
        font.bold: true
        text: loaded.on && tempo.text.length > 0 && analysis.text !== "No Beat Found" ? tempo.text : "--"
    }
}
