import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../EmbeddedCommon/Views/MainView" as Main
import "../../../../Common/StateNodes" as State
import "../../MainView/Components" as Components

// One deck: its track, tempo, time and analysis, the auto loop, the hot cues, the transport
// buttons Cue, Play and Sync, and along its outer edge the tempo fader with key lock.
Rectangle {
    id: deckPanel

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    // The left deck's tempo strip runs along the screen's left edge, the right deck's along its right.
    readonly property bool leftSide: deck % 2 === 1

    objectName: "deck" + deck
    color: ids.panel
    border.color: "#333333"

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: play; path: deckPanel.base + "Play" }
    State.QmlStateNode { id: playState; path: deckPanel.base + "PlayState" }
    State.QmlStateNode { id: cue; path: deckPanel.base + "Track/CueAction" }
    State.QmlStateNode { id: sync; path: deckPanel.base + "Sync" }
    State.QmlStateNode { id: unSync; path: deckPanel.base + "UnSync" }
    State.QmlStateNode { id: syncMode; path: deckPanel.base + "SyncMode" }
    State.QmlStateNode { id: analysis; path: deckPanel.base + "Track/AnalysisState" }

    // Why the track has no beat grid, in the player's words; empty when it has one.
    function analysisText(state) {
        switch (state) {
        case "Analyzing":
            return qsTr("Analysing…")
        case "No Analyzer":
            return qsTr("Not analysed: the analyser program is missing")
        case "Analysis Failed":
            return qsTr("Not analysed: the analyser failed on this track")
        case "Not Analyzed":
            return qsTr("Not analysed")
        default:
            return ""
        }
    }

    // The tempo fader and key lock.
    Column {
        id: tempoStrip
        // Above the deck's other controls where the narrower panel makes them reach it.
        z: 1
        anchors { top: parent.top; bottom: parent.bottom; margins: 16 }
        anchors.left: deckPanel.leftSide ? parent.left : undefined
        anchors.right: deckPanel.leftSide ? undefined : parent.right
        width: 96
        spacing: 12

        Items.SpeedInfo {
            anchors.horizontalCenter: parent.horizontalCenter
            deck: deckPanel.deck
            faderHeight: tempoStrip.height - keyLock.height - tempoStrip.spacing - 80
        }
        Main.KeyLock {
            id: keyLock
            anchors.horizontalCenter: parent.horizontalCenter
            deck: deckPanel.deck
        }
    }

    Item {
        id: main
        anchors { top: parent.top; bottom: parent.bottom; margins: 16 }
        anchors.left: deckPanel.leftSide ? tempoStrip.right : parent.left
        anchors.right: deckPanel.leftSide ? parent.right : tempoStrip.left

        Text {
            id: deckLabel
            anchors { left: parent.left; top: parent.top }
            color: ids.dimText
            font.pixelSize: 18
            text: qsTr("DECK %1").arg(deckPanel.deck)
        }
        Text {
            objectName: "analysisState" + deckPanel.deck
            anchors { left: deckLabel.right; right: parent.right; baseline: deckLabel.baseline; leftMargin: 16 }
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            color: analysis.text === "Analyzing" ? ids.dimText : ids.warning
            font.pixelSize: 16
            text: deckPanel.analysisText(analysis.text)
        }

        Main.ArtistSong {
            id: artistSong
            deck: deckPanel.deck
            anchors { left: parent.left; right: parent.right; top: deckLabel.bottom; topMargin: 12 }
        }

        Row {
            id: readouts
            anchors { left: parent.left; top: artistSong.bottom; topMargin: 16 }
            spacing: 48
            Items.Bpm { deck: deckPanel.deck }
            Items.TimeInfo { deck: deckPanel.deck }
        }

        Main.AutoLoop {
            id: autoLoop
            anchors { left: parent.left; top: readouts.bottom; topMargin: 20 }
            deck: deckPanel.deck
        }

        Components.Pads {
            anchors { left: parent.left; top: autoLoop.bottom; topMargin: 20 }
            deck: deckPanel.deck
        }

        Row {
            id: transport
            // The three share the panel's width beside the mixer.
            readonly property real buttonWidth: Math.min(150, (main.width - 2 * spacing) / 3)
            anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 8 }
            spacing: 16

            Items.Button {
                objectName: "cueButton" + deckPanel.deck
                width: transport.buttonWidth
                text: qsTr("CUE")
                litColor: ids.cue
                lit: pressed || cue.on
                onHeld: cue.set(true)
                onReleased: cue.set(false)
            }
            Items.Button {
                objectName: "playButton" + deckPanel.deck
                width: transport.buttonWidth
                text: qsTr("PLAY")
                litColor: ids.play
                lit: playState.on
                onClicked: play.toggle()
            }
            Items.Button {
                objectName: "syncButton" + deckPanel.deck
                width: transport.buttonWidth
                text: qsTr("SYNC")
                litColor: ids.sync
                // A deck follows the tempo leader while its sync mode is anything but "Off".
                lit: syncMode.index > 0
                onClicked: lit ? unSync.trigger() : sync.trigger()
            }
        }
    }
}
