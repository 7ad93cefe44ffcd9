import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../Common/StateNodes" as State

// A deck's track skip, under CONTINUE lit while the decks go on with the list's next track at a
// track's end: back to the track's start (or, right at its start, the list's track before), and
// on to the list's next track. The list's runner publishes how far it is with a deck's load;
// without it there is no next track to go to, and NEXT says so by staying dark.
Column {
    id: autoPlay

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool runner: progress.available

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: continues; path: "/Client/Preferences/Profile/Application/AutoPlay" }
    State.QmlStateNode { id: loaded; path: autoPlay.base + "SongLoaded" }
    State.QmlStateNode { id: previous; path: autoPlay.base + "PreviousTrack" }
    State.QmlStateNode { id: next; path: autoPlay.base + "NextTrack" }
    State.QmlStateNode { id: progress; path: "/Engine/AutoPlayControl/AdvanceProgress" + autoPlay.deck }

    spacing: 4

    Text {
        objectName: "autoPlayState" + autoPlay.deck
        anchors.horizontalCenter: parent.horizontalCenter
        color: continues.on ? ids.play : ids.dimText
        font.pixelSize: 14
        font.bold: continues.on
        text: progress.value > 0 ? qsTr("LOADING NEXT") : qsTr("CONTINUE")
    }
    Row {
        spacing: 6
        Items.Button {
            objectName: "previousTrack" + autoPlay.deck
            width: 56
            height: 44
            fontSize: 18
            text: "|◀"
            enabled: loaded.on && previous.available && previous.editable
            onClicked: previous.trigger()
        }
        Items.Button {
            objectName: "nextTrack" + autoPlay.deck
            width: 56
            height: 44
            fontSize: 18
            text: "▶|"
            enabled: autoPlay.runner && next.available && next.editable
            onClicked: next.trigger()
        }
    }
}
