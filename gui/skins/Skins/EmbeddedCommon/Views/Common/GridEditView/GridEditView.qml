import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State
import "../Waveform" as Waveform

// A deck's beat grid being corrected: the track's waveform with its beat lines, the grid's
// tempo, the beat of the bar the play position is on, and the arrows and tempo buttons that
// move the grid under the music. The deck's edit mode ("/GUI/TrackDeckEditBPM<n>") opens it,
// from the screen or from the controller's grid button.
Rectangle {
    id: view

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    readonly property bool hasTrack: loaded.on
    // The beat of the bar (0 the downbeat), -1 while the deck shows none.
    readonly property int beat: beatNumber.available && hasTrack && analysed.on ? beatNumber.unnormalized : -1

    signal closeRequested()

    objectName: "gridEditView" + deck
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: view.base + "Track/SongLoaded" }
    State.QmlStateNode { id: analysed; path: view.base + "Track/SongAnalyzed" }
    State.QmlStateNode { id: songName; path: view.base + "Track/SongName" }
    State.QmlStateNode { id: tempo; path: view.base + "Track/OriginalTempo" }
    State.QmlStateNode { id: beatNumber; path: view.base + "BeatNumber" }

    // Touches between the buttons stay in the view.
    MouseArea { anchors.fill: parent }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 16 }
        color: ids.selection
        font.pixelSize: 22
        font.bold: true
        text: qsTr("EDIT GRID \u2013 DECK %1").arg(view.deck)
    }
    Items.Button {
        id: done
        objectName: "gridEditDone" + view.deck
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

    Row {
        id: readouts
        anchors { left: parent.left; top: song.bottom; leftMargin: 16; topMargin: 12 }
        spacing: 32

        Column {
            Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("GRID BPM") }
            Text {
                objectName: "gridEditTempo" + view.deck
                color: ids.text
                font.pixelSize: 36
                font.bold: true
                text: view.hasTrack && analysed.on && tempo.text.length > 0 ? tempo.text : "--"
            }
        }
        Column {
            spacing: 4
            Text { color: ids.dimText; font.pixelSize: 16; text: qsTr("BEAT") }
            Row {
                spacing: 6
                Repeater {
                    model: 4
                    delegate: Rectangle {
                        readonly property bool lit: view.beat === index
                        objectName: "gridEditBeatBox" + view.deck + "_" + (index + 1)
                        width: 44
                        height: 38
                        radius: 4
                        // The downbeat's box is the cue colour, the others the selection's.
                        color: lit ? (index === 0 ? ids.cue : ids.selection) : ids.button
                        Text {
                            anchors.centerIn: parent
                            color: parent.lit ? ids.background : ids.dimText
                            font.pixelSize: 20
                            font.bold: true
                            text: index + 1
                        }
                    }
                }
            }
        }
    }

    Waveform.Waveform {
        objectName: "gridEditWaveform" + view.deck
        anchors { left: parent.left; right: parent.right; top: readouts.bottom; bottom: arrows.top; margins: 16 }
        deck: view.deck
    }

    Text {
        anchors { left: parent.left; right: parent.right; bottom: arrows.top; margins: 16; bottomMargin: 20 }
        visible: view.hasTrack && !analysed.on
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.warning
        font.pixelSize: 18
        text: qsTr("The track has no beat grid until it is analysed")
    }

    GridEditImageButtonLayer {
        id: arrows
        anchors { left: parent.left; right: parent.right; bottom: words.top; margins: 16; bottomMargin: 10 }
        deck: view.deck
    }
    GridEditTextButtonLayer {
        id: words
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        deck: view.deck
    }
}
