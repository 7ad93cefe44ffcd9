import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../EmbeddedCommon/Items/KeyChangeBar" as KeyChange
import "../../../../EmbeddedCommon/Views/MainView" as Main
import "../../../../Common/StateNodes" as State
import "../../MainView/Components" as Components
import "../../../../EmbeddedCommon/Views/Common/Waveform" as Waveform
import "../../../../EmbeddedCommon/Views/Common/WaveformOverview" as Overview

// One deck: its track, tempo, time and analysis, its scrolling waveform and overview, the auto
// loop, the hot cues, the transport buttons Cue, Play and Sync with key lock, and along its
// outer edge the tempo fader.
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
        case "No Beat Found":
            return qsTr("Analysed: no beat found")
        default:
            return ""
        }
    }

    // The tempo fader along the outer edge, beside the track's read-outs and waveforms; the
    // auto loop, the pads and the transport below take the panel's whole width.
    Items.SpeedInfo {
        id: tempoStrip
        anchors { top: parent.top; topMargin: 16 }
        anchors.left: deckPanel.leftSide ? parent.left : undefined
        anchors.right: deckPanel.leftSide ? undefined : parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        width: 72
        deck: deckPanel.deck
        faderHeight: autoLoop.y - 12 - y - chromeHeight
    }

    Item {
        id: main
        anchors { top: parent.top; bottom: autoLoop.top; topMargin: 16; bottomMargin: 12 }
        anchors.left: deckPanel.leftSide ? tempoStrip.right : parent.left
        anchors.right: deckPanel.leftSide ? parent.right : tempoStrip.left
        anchors.leftMargin: 16
        anchors.rightMargin: 16

        Row {
            id: deckLabel
            anchors { left: parent.left; top: parent.top }
            spacing: 12
            Components.PlayerLabel {
                id: playerLabel
                deck: deckPanel.deck
            }
            Items.SyncInfo {
                anchors.baseline: playerLabel.baseline
                deck: deckPanel.deck
            }
        }
        Text {
            objectName: "analysisState" + deckPanel.deck
            anchors { left: deckLabel.right; right: parent.right; verticalCenter: deckLabel.verticalCenter; leftMargin: 16 }
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            // Only a missing analysis warns: one under way, or done and beatless, is news.
            color: analysis.text === "Analyzing" || analysis.text === "No Beat Found" ? ids.dimText : ids.warning
            font.pixelSize: 16
            text: deckPanel.analysisText(analysis.text)
        }
        // The bar and the key come with the beat grid and the key found by the analysis.
        Row {
            anchors { right: parent.right; verticalCenter: deckLabel.verticalCenter }
            visible: !deckPanel.analysisText(analysis.text).length
            spacing: 20
            Components.BarInfo { deck: deckPanel.deck }
            Items.KeyInfo { deck: deckPanel.deck }
        }

        Main.ArtistSong {
            id: artistSong
            deck: deckPanel.deck
            anchors { left: parent.left; right: editButtons.left; rightMargin: 8; top: deckLabel.bottom; topMargin: 8 }
        }

        Row {
            id: readouts
            anchors { left: parent.left; top: artistSong.bottom; topMargin: 8 }
            spacing: 24
            Items.Bpm { id: bpmReadout; deck: deckPanel.deck }
            // The time keeps clear of the track skip beside it.
            Items.TimeInfo {
                deck: deckPanel.deck
                maximumWidth: autoPlay.x - readouts.x - bpmReadout.width - readouts.spacing - 12
            }
        }
        // The deck's track skip and whether the decks continue, at the readouts' far side.
        Components.AutoPlay {
            id: autoPlay
            anchors { right: parent.right; bottom: readouts.bottom }
            deck: deckPanel.deck
        }
        // The track's own tempo beside the tempo's caption, where it takes no line of its own.
        Items.CoreBpm {
            anchors { left: readouts.left; top: readouts.top; leftMargin: 44; topMargin: 2 }
            deck: deckPanel.deck
        }

        Components.BeatKeeper {
            id: beatKeeper
            anchors { left: parent.left; top: readouts.bottom; topMargin: 6 }
            deck: deckPanel.deck
            cellWidth: (parent.width - 3 * spacing) / 4
            cellHeight: 8
        }

        // The deck's grid and cue editors, one open at a time, as the controller's grid button
        // opens them (held, or held with shift). Beside the title, which gives way to them: the
        // readouts below need the panel's whole width.
        Row {
            id: editButtons
            anchors { right: parent.right; top: artistSong.top }
            spacing: 8
            State.QmlStateNode { id: gridEditMode; path: "/GUI/TrackDeckEditBPM" + deckPanel.deck }
            State.QmlStateNode { id: cueEditMode; path: "/GUI/ShowCueEdit" + deckPanel.deck }
            State.QmlStateNode { id: editLoaded; path: deckPanel.base + "Track/SongLoaded" }
            Items.Button {
                objectName: "gridEditButton" + deckPanel.deck
                width: 72
                height: 48
                fontSize: 18
                text: qsTr("GRID")
                enabled: editLoaded.on || gridEditMode.on
                lit: gridEditMode.on
                litColor: ids.selection
                onClicked: {
                    cueEditMode.set(false)
                    gridEditMode.toggle()
                }
            }
            Items.Button {
                objectName: "cueEditButton" + deckPanel.deck
                width: 72
                height: 48
                fontSize: 18
                text: qsTr("CUES")
                enabled: editLoaded.on || cueEditMode.on
                lit: cueEditMode.on
                litColor: ids.cue
                onClicked: {
                    gridEditMode.set(false)
                    cueEditMode.toggle()
                }
            }
        }

        Waveform.Waveform {
            anchors { left: parent.left; right: parent.right; top: beatKeeper.bottom; bottom: overview.top }
            anchors.topMargin: 4
            anchors.bottomMargin: 8
            deck: deckPanel.deck
        }
        Overview.WaveformOverview {
            id: overview
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 40
            deck: deckPanel.deck
        }
    }

    Components.AutoLoop {
        id: autoLoop
        anchors { left: parent.left; right: parent.right; bottom: pads.top; margins: 16; bottomMargin: 12 }
        deck: deckPanel.deck
    }

    Components.Pads {
        id: pads
        anchors { left: parent.left; bottom: transport.top; leftMargin: 16; bottomMargin: 12 }
        deck: deckPanel.deck
    }

    Row {
        id: transport
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8

        readonly property real buttonWidth: (width - keyChange.width - 3 * spacing) / 3

        Items.Button {
            objectName: "cueButton" + deckPanel.deck
            width: transport.buttonWidth
            height: 64
            text: qsTr("CUE")
            litColor: ids.cue
            lit: pressed || cue.on
            onHeld: cue.set(true)
            onReleased: cue.set(false)
        }
        Items.Button {
            objectName: "playButton" + deckPanel.deck
            width: transport.buttonWidth
            height: 64
            text: qsTr("PLAY")
            litColor: ids.play
            lit: playState.on
            onClicked: play.toggle()
        }
        Items.Button {
            objectName: "syncButton" + deckPanel.deck
            width: transport.buttonWidth
            height: 64
            text: qsTr("SYNC")
            litColor: ids.sync
            // A deck follows the tempo leader while its sync mode is anything but "Off".
            lit: syncMode.index > 0
            onClicked: lit ? unSync.trigger() : sync.trigger()
        }
        // Key lock between a semitone down and up: the key change works while it is on.
        KeyChange.KeyChangeBar {
            id: keyChange
            deck: deckPanel.deck
            buttonHeight: 64
            centre: Main.KeyLock {
                width: 96
                height: 64
                deck: deckPanel.deck
            }
        }
    }

    Items.TrackEndFlashWarning {
        anchors.fill: parent
        deck: deckPanel.deck
    }
}
