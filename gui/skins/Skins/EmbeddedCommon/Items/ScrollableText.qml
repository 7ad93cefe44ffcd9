import QtQuick 2.12
import ".."

// A text longer than its place: it scrolls under a finger, with its scroll bar beside it.
Item {
    id: scrollable

    property alias text: body.text
    property alias color: body.color
    property alias fontSize: body.font.pixelSize
    readonly property alias flickable: view

    Identifiers { id: ids }

    Flickable {
        id: view
        anchors { fill: parent; rightMargin: bar.visible ? bar.width + 8 : 0 }
        contentWidth: width
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: body
            width: view.width
            wrapMode: Text.Wrap
            color: ids.text
            font.pixelSize: 20
        }
    }
    ScrollBar {
        id: bar
        objectName: scrollable.objectName.length > 0 ? scrollable.objectName + "ScrollBar" : ""
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        flickable: view
    }
}
