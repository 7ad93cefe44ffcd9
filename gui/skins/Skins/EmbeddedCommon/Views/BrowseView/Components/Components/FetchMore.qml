import QtQuick 2.12

// The end of the list while the library is still filling it: more rows are on their way.
Item {
    id: fetchMore

    // The list's controller: its collection is complete once every row is there.
    property var controller: null
    readonly property bool fetching: controller !== null && controller !== undefined
                                     && controller.collectionModel !== null
                                     && controller.isCurrentCollectionComplete === false

    objectName: "fetchMoreRows"
    height: fetching ? 56 : 0
    visible: fetching

    Row {
        anchors.centerIn: parent
        spacing: 12

        Text {
            id: wheel
            anchors.verticalCenter: parent.verticalCenter
            color: "#a0a0a0"
            font.pixelSize: 22
            text: "\u25CC"
            // Only while it is seen: an animation of a hidden item asks for a frame every
            // vsync all the same.
            RotationAnimation on rotation {
                running: fetchMore.fetching && wheel.visible
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1200
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: "#a0a0a0"
            font.pixelSize: 20
            text: qsTr("Loading more tracks\u2026")
        }
    }
}
