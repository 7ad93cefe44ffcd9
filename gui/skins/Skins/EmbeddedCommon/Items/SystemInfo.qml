import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The player itself, for whoever looks after it: its software, its board, its page cache and
// its frame times, one page at a time.
Item {
    id: system

    property int page: 0
    readonly property var pages: [qsTr("SOFTWARE"), qsTr("BOARD"), qsTr("PAGE CACHE"), qsTr("FRAMES")]
    readonly property var pageNames: ["Software", "Board", "PageCache", "Frames"]

    State.QmlStateNode { id: memoryUsed; path: "/Client/MemoryUsed" }
    State.QmlStateNode { id: memoryPeak; path: "/Client/MemoryPeak" }

    Identifiers { id: ids }

    function megabytes(node) {
        // Nothing measured reads 0.
        return node.available && node.unnormalized > 0 ? qsTr("%1 MB").arg(node.unnormalized.toFixed(0)) : ""
    }

    objectName: "systemInfo"
    width: parent ? parent.width : 640
    height: tabs.height + 16 + pageArea.height

    Row {
        id: tabs
        spacing: 8
        Repeater {
            model: system.pages
            delegate: UnderlinedButton {
                objectName: "systemInfoTab" + system.pageNames[index]
                text: modelData
                selected: system.page === index
                onClicked: system.page = index
            }
        }
    }

    Item {
        id: pageArea
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; topMargin: 16 }
        height: system.page === 2 ? cache.height
              : system.page === 1 ? board.height
              : system.page === 3 ? frames.height
              : software.height

        ItemRepeater {
            id: software
            objectName: "softwareInfo"
            width: parent.width
            visible: system.page === 0
            spacing: 4
            model: [
                { name: "Application", label: qsTr("Application"), value: Qt.application.displayName },
                { name: "Version", label: qsTr("Version"), value: Qt.application.version },
                { name: "HostName", label: qsTr("Host name"), value: Tessel.hostName() },
                { name: "OperatingSystem", label: qsTr("Operating system"), value: Tessel.getOperatingSystem() },
                { name: "MemoryUsed", label: qsTr("Memory in use"), value: system.megabytes(memoryUsed) },
                { name: "MemoryPeak", label: qsTr("Memory at most"), value: system.megabytes(memoryPeak) }
            ]
            delegate: TrackInfoEntry {
                objectName: "softwareInfo" + modelData.name
                width: software.width
                label: modelData.label
                value: modelData.value
            }
        }
        BoardInfo {
            id: board
            width: parent.width
            visible: system.page === 1
        }
        PageCacheInfo {
            id: cache
            width: parent.width
            visible: system.page === 2
        }
        FrameTimes {
            id: frames
            objectName: "frameTimesInfo"
            visible: system.page === 3
        }
    }
}
