import QtQml 2.12

// What the picker shows of one deck of another player, read from this player's mirrors of
// its properties. The peer shares no title: the track's file name stands for it.
QtObject {
    id: remote

    property string hostId
    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    readonly property var analyzedValue: JsonRetriever { hostId: remote.hostId; remotePath: remote.base + "Track/SongAnalyzed" }
    readonly property var playingValue: JsonRetriever { hostId: remote.hostId; remotePath: remote.base + "PlayState" }
    readonly property var pathValue: JsonRetriever { hostId: remote.hostId; remotePath: remote.base + "Track/TrackNetworkPath" }
    readonly property var bpmValue: JsonRetriever { hostId: remote.hostId; remotePath: remote.base + "CurrentBPM" }

    readonly property bool analyzed: analyzedValue.state
    readonly property bool playing: playingValue.state
    readonly property string title: {
        var path = pathValue.string
        var slash = path.lastIndexOf("/")
        return slash >= 0 ? path.substring(slash + 1) : path
    }
    readonly property string artist: ""
    readonly property real bpm: bpmValue.value
}
