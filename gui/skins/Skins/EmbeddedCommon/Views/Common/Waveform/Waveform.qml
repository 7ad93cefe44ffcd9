import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../../Common/StateNodes" as State

// A deck's scrolling waveform: the track around the play position, which stays on a fixed line
// while the track moves under it, with its beat markers, cue, hot cues and loop. Empty, with a
// word why, while the deck holds no track.
Item {
    id: waveform

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property var trackData: Tessel["trackDataDeck" + deck]
    readonly property bool hasTrack: loaded.on && trackData !== null && trackData !== undefined
    // Where the play position sits across the width.
    property real zeroPosition: 0.5

    objectName: "waveform" + deck
    clip: true

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: waveform.base + "SongLoaded" }
    State.QmlStateNode { id: cue; path: waveform.base + "CuePosition" }

    Rectangle {
        anchors.fill: parent
        color: ids.background
    }

    WaveformPositionItems {
        id: position
        deck: waveform.deck
    }
    WaveformZoomItems {
        id: zoom
        deck: waveform.deck
        trackData: waveform.trackData
    }

    WaveFormItem {
        id: wave

        anchors.fill: parent
        visible: waveform.hasTrack
        trackData: waveform.hasTrack ? waveform.trackData : null
        positionItem: position
        zoomItem: zoom
        zeroPosition: waveform.zeroPosition
        cuePosition: cue.available ? cue.translator.value : 0
        verticalMargin: 4
        beatColor: "#707070"
        downBeatColor: ids.text
        anchorColor: ids.play

        LoopRoll {
            waveForm: wave
        }
        CueMarker {
            objectName: "waveformCue" + waveform.deck
            waveForm: wave
            samplePosition: cue.available ? cue.translator.value : 0
        }
        Repeater {
            model: 8
            delegate: QuickCueMarker {
                waveForm: wave
                deck: waveform.deck
                number: index + 1
            }
        }
    }
    Loop {
        deck: waveform.deck
        waveForm: wave
    }
    SlipWaveform {
        waveForm: wave
    }

    // The play position, in a red that no beat line or marker uses.
    Rectangle {
        objectName: "waveformPlayPosition" + waveform.deck
        visible: waveform.hasTrack
        x: Math.round(wave.nowLinePosition * waveform.width - width / 2)
        width: 2
        height: waveform.height
        color: "#ff3b30"
    }

    DownloadProgress {
        deck: waveform.deck
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }

    Text {
        anchors.centerIn: parent
        visible: !waveform.hasTrack
        color: ids.dimText
        font.pixelSize: 16
        text: qsTr("No track loaded")
    }
}
