import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// How far a track loaded from a peer has arrived: a bar along the bottom of the waveform while
// the download runs, gone once the whole track is here.
Rectangle {
    id: download

    property int deck: 1
    readonly property int percent: progress.available ? progress.translator.unnormalized : 0

    Identifiers { id: ids }
    State.QmlStateNode { id: progress; path: "/Engine/Deck" + download.deck + "/DownloadProgress" }

    objectName: "downloadProgress" + deck
    visible: percent > 0 && percent < 100
    height: 4
    color: ids.button

    Rectangle {
        width: parent.width * download.percent / 100
        height: parent.height
        color: ids.selection
    }
}
