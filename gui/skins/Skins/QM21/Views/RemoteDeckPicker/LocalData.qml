import QtQml 2.12
import "../../../Common/StateNodes" as State

// What the picker shows of one deck of this player, read from its engine.
QtObject {
    id: local

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    readonly property var analyzedNode: State.QmlStateNode { path: local.base + "Track/SongAnalyzed" }
    readonly property var playingNode: State.QmlStateNode { path: local.base + "PlayState" }
    readonly property var titleNode: State.QmlStateNode { path: local.base + "Track/SongName" }
    readonly property var artistNode: State.QmlStateNode { path: local.base + "Track/ArtistName" }
    readonly property var bpmNode: State.QmlStateNode { path: local.base + "CurrentBPM" }

    readonly property bool analyzed: analyzedNode.on
    readonly property bool playing: playingNode.on
    readonly property string title: titleNode.text
    readonly property string artist: artistNode.text
    readonly property real bpm: bpmNode.available ? bpmNode.unnormalized : 0
}
