import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../EmbeddedCommon/Views/MainView" as Main
import "../../../../Common/StateNodes" as State

// One deck: its track, tempo and time, and the transport buttons Cue, Play and Sync.
Rectangle {
    id: deckPanel

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"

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

    Text {
        id: deckLabel
        anchors { left: parent.left; top: parent.top; margins: 16 }
        color: ids.dimText
        font.pixelSize: 18
        text: qsTr("DECK %1").arg(deckPanel.deck)
    }

    Main.ArtistSong {
        deck: deckPanel.deck
        anchors { left: parent.left; right: parent.right; top: deckLabel.bottom; margins: 16 }
    }

    Row {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
        spacing: 48
        Items.Bpm { deck: deckPanel.deck }
        Items.TimeInfo { deck: deckPanel.deck }
    }

    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 16

        Items.Button {
            objectName: "cueButton" + deckPanel.deck
            text: qsTr("CUE")
            litColor: ids.cue
            lit: pressed || cue.on
            onHeld: cue.set(true)
            onReleased: cue.set(false)
        }
        Items.Button {
            objectName: "playButton" + deckPanel.deck
            text: qsTr("PLAY")
            litColor: ids.play
            lit: playState.on
            onClicked: play.toggle()
        }
        Items.Button {
            objectName: "syncButton" + deckPanel.deck
            text: qsTr("SYNC")
            litColor: ids.sync
            // A deck follows the tempo leader while its sync mode is anything but "Off".
            lit: syncMode.index > 0
            onClicked: lit ? unSync.trigger() : sync.trigger()
        }
    }
}
