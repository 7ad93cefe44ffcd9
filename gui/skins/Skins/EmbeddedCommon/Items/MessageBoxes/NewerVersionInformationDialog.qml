import QtQuick 2.12

// Another player on the network runs another software version than this one: the players
// share their libraries and decks only on the same version, so the DJ is told which one to
// update. It closes by itself when that player leaves.
MessageBoxDialog {
    id: box

    readonly property var observer: Tessel.networkApplicationVersionObserver !== undefined
                                    ? Tessel.networkApplicationVersionObserver : null
    property string playerName: ""

    objectName: "newerVersionInformationDialog"
    title: qsTr("Another software version on the network")
    message: qsTr("%1 runs another software version than this player. Update both players to the same version to share tracks and decks between them.").arg(box.playerName)

    Connections {
        target: box.observer
        ignoreUnknownSignals: true
        function onHostWithNewerApplicationVersionFound(name) {
            box.playerName = name
            box.open = name.length > 0
        }
    }
}
