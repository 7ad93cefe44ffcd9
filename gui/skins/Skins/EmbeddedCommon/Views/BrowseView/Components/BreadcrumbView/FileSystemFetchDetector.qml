import QtQuick 2.12
import "../../../.."
import "../../../../../Common/StateNodes" as State

// A folder is still being read: its sub-folders come in slices from the file system (a big
// folder or another player's share takes a while) and its audio files from the track list the
// library fills for it. Until both are in, the browser says so rather than "nothing here".
Item {
    id: detector

    // The folder model being read, and whether the audio files of the folder are wanted.
    property var folderModel: null
    property bool watchesFiles: false

    readonly property bool readingFolders: folderModel !== null && folderModel !== undefined && folderModel.isFetching === true
    readonly property bool readingFiles: watchesFiles && updating.on
    readonly property bool fetching: readingFolders || readingFiles

    Identifiers { id: ids }
    State.QmlStateNode { id: updating; path: "/Client/Librarian/Collection/Updating" }

    objectName: "folderFetching"
    implicitHeight: 40
    visible: fetching

    Row {
        anchors.centerIn: parent
        spacing: 12
        Repeater {
            model: 3
            delegate: Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: ids.dimText
                SequentialAnimation on opacity {
                    running: detector.visible
                    loops: Animation.Infinite
                    PauseAnimation { duration: index * 150 }
                    NumberAnimation { from: 1; to: 0.2; duration: 450 }
                    NumberAnimation { from: 0.2; to: 1; duration: 450 }
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: ids.dimText
            font.pixelSize: 20
            text: qsTr("Reading the folder ...")
        }
    }
}
