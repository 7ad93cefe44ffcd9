import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State
import "../Waveform" as Waveform

// A deck's hot cues being corrected: the waveform with their markers, the eight cues to choose
// from, and for the chosen one its place in the track, the arrows that move it, its colour and
// its deletion. The deck's cue edit mode ("/GUI/ShowCueEdit<n>") opens it, from the screen or
// from the controller's grid button held with shift.
Rectangle {
    id: view

    property int deck: 1
    // The cue being edited, 1 to 8.
    property int cue: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool hasTrack: loaded.on

    signal closeRequested()

    objectName: "cueEditView" + deck
    color: ids.panel
    border.color: ids.cue
    border.width: 2

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: view.base + "SongLoaded" }
    State.QmlStateNode { id: songName; path: view.base + "SongName" }
    State.QmlStateNode { id: sampleRate; path: view.base + "SampleRate" }
    State.QmlStateNode { id: exists; path: view.base + "QuickCue" + view.cue + "Exists" }
    State.QmlStateNode { id: position; path: view.base + "QuickCue" + view.cue + "Position" }
    State.QmlStateNode { id: cueName; path: view.base + "QuickCue" + view.cue + "Name" }

    // A place in the track as minutes, seconds and milliseconds ("01:23.456").
    function clock(samples, rate) {
        if (!(rate > 0))
            return "--:--.---"
        var millis = Math.round(samples * 1000 / rate)
        var sign = millis < 0 ? "-" : ""
        millis = Math.abs(millis)
        var minutes = Math.floor(millis / 60000)
        var seconds = Math.floor(millis / 1000) % 60
        var rest = millis % 1000
        function pad(n, width) {
            var s = String(n)
            while (s.length < width)
                s = "0" + s
            return s
        }
        return sign + pad(minutes, 2) + ":" + pad(seconds, 2) + "." + pad(rest, 3)
    }

    // Touches between the buttons stay in the view.
    MouseArea { anchors.fill: parent }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 16 }
        color: ids.cue
        font.pixelSize: 22
        font.bold: true
        text: qsTr("EDIT CUES \u2013 DECK %1").arg(view.deck)
    }
    Items.Button {
        id: done
        objectName: "cueEditDone" + view.deck
        anchors { right: parent.right; top: parent.top; margins: 12 }
        width: 104
        height: 48
        fontSize: 20
        text: qsTr("DONE")
        onClicked: view.closeRequested()
    }
    Text {
        id: song
        anchors { left: parent.left; right: done.left; top: title.bottom; leftMargin: 16; rightMargin: 12; topMargin: 6 }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 20
        text: view.hasTrack && songName.text.length > 0 ? songName.text : qsTr("No track loaded")
    }

    // The eight cues, each in its own colour; an empty one is only its number.
    Row {
        id: cues
        anchors { left: parent.left; right: parent.right; top: song.bottom; margins: 16; topMargin: 12 }
        spacing: 6
        Repeater {
            model: 8
            delegate: Rectangle {
                id: choice
                readonly property int number: index + 1
                readonly property bool chosen: view.cue === number
                objectName: "cueEditSelect" + view.deck + "_" + number
                width: (cues.width - 7 * cues.spacing) / 8
                height: 52
                radius: 4
                color: filled.on ? cueColour.color : ids.button
                opacity: filled.on ? 1.0 : 0.5
                border.color: ids.text
                border.width: chosen ? 3 : 0
                State.QmlStateNode { id: filled; path: view.base + "QuickCue" + choice.number + "Exists" }
                State.QmlStateNode { id: cueColour; path: view.base + "QuickCue" + choice.number + "Color" }
                Text {
                    anchors.centerIn: parent
                    color: filled.on ? ids.background : ids.dimText
                    font.pixelSize: 22
                    font.bold: true
                    text: choice.number
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.cue = choice.number
                }
            }
        }
    }

    Row {
        id: details
        anchors { left: parent.left; top: cues.bottom; leftMargin: 16; topMargin: 12 }
        spacing: 32
        Column {
            Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("CUE %1").arg(view.cue) }
            Text {
                objectName: "cueEditName" + view.deck
                color: ids.text
                font.pixelSize: 24
                font.bold: true
                text: view.hasTrack && exists.on ? (cueName.text.length > 0 ? cueName.text : qsTr("Cue %1").arg(view.cue))
                                                 : qsTr("Empty")
            }
        }
        Column {
            Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("POSITION") }
            Text {
                objectName: "cueEditTime" + view.deck
                color: ids.text
                font.pixelSize: 24
                font.bold: true
                text: view.hasTrack && exists.on ? view.clock(position.unnormalized, sampleRate.value) : "--:--.---"
            }
        }
    }

    Waveform.Waveform {
        objectName: "cueEditWaveform" + view.deck
        anchors { left: parent.left; right: parent.right; top: details.bottom; bottom: arrows.top; margins: 16 }
        deck: view.deck
    }

    CueEditImageButtonLayer {
        id: arrows
        anchors { left: parent.left; right: parent.right; bottom: words.top; margins: 16; bottomMargin: 10 }
        deck: view.deck
        cue: view.cue
    }
    CueEditTextButtonLayer {
        id: words
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        deck: view.deck
        cue: view.cue
    }
}
