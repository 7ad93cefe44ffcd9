import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../../Common/StateNodes" as State

// The whole track of a deck at a glance: its waveform, darker where it has played, the cue, the
// hot cues, the loop and the play position. A tap jumps there.
Item {
    id: overview

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property var trackData: Tessel["trackDataDeck" + deck]
    readonly property bool hasTrack: loaded.on && trackData !== null && trackData !== undefined
    readonly property real trackLength: length.available ? length.translator.unnormalized : 0
    readonly property real playFraction: playPosition.available ? playPosition.value : 0

    objectName: "overview" + deck

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: overview.base + "SongLoaded" }
    State.QmlStateNode { id: length; path: overview.base + "TrackLength" }
    State.QmlStateNode { id: cue; path: overview.base + "CuePosition" }
    State.QmlStateNode { id: playPosition; path: overview.base + "PlayPosition" }
    State.QmlStateNode { id: seek; path: overview.base + "SetSongPosition" }

    Rectangle {
        anchors.fill: parent
        color: ids.background
        border.color: ids.button
    }

    WaveformOverviewView {
        id: view

        anchors { fill: parent; margins: 1 }
        visible: overview.hasTrack
        trackData: overview.hasTrack ? overview.trackData : null
        displayType: WaveformOverviewView.Butterfly
        songPosition: overview.playFraction
        remainingLowColor: "#3370d0"
        remainingMidColor: "#70a8ff"
        remainingHighColor: "#e0f0ff"
        elapsedLowColor: "#26324a"
        elapsedMidColor: "#3a4d6e"
        elapsedHighColor: "#5c6f8f"

        WaveformOverviewLoop {
            deck: overview.deck
            trackLength: overview.trackLength
        }
        WaveformOverviewCueMarker {
            objectName: "overviewCue" + overview.deck
            fraction: cue.available && overview.trackLength > 0 ? cue.translator.value / overview.trackLength : -1
        }
        Repeater {
            model: 8
            delegate: WaveformOverviewQuickCueMarker {
                deck: overview.deck
                number: index + 1
                trackLength: overview.trackLength
            }
        }
        // The play position.
        Rectangle {
            objectName: "overviewPlayPosition" + overview.deck
            x: Math.round(overview.playFraction * view.width - width / 2)
            width: 2
            height: view.height
            color: ids.text
        }
    }

    Text {
        anchors.centerIn: parent
        visible: !overview.hasTrack
        color: ids.dimText
        font.pixelSize: 14
        text: qsTr("No track loaded")
    }

    MouseArea {
        objectName: "overviewSeek" + overview.deck
        anchors.fill: parent
        enabled: overview.hasTrack && seek.available && seek.editable
        onClicked: seek.setValue(Math.max(0, Math.min(1, (mouse.x - view.x) / view.width)))
    }
}
