import QtQuick 2.12
import ".."
import "../.."

// The overlay's panel: a title and a close button over its entries, which scroll when they are
// longer than the screen leaves room for.
Rectangle {
    id: layout

    property string title
    // Names the close button after the overlay that uses the panel.
    property string closeName
    default property alias entries: entries.data
    // The height that shows every entry without scrolling.
    readonly property real fullHeight: heading.height + entries.height + 56

    signal closeRequested()

    Identifiers { id: ids }

    radius: 8
    color: ids.background
    border.color: ids.selection
    border.width: 2

    // Touches on the panel stay on it.
    MouseArea { anchors.fill: parent }

    Item {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        height: 56
        Text {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: layout.title
        }
        Button {
            objectName: layout.closeName
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            height: 56
            text: qsTr("CLOSE")
            onClicked: layout.closeRequested()
        }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: parent.bottom
                  leftMargin: 24; rightMargin: 24; topMargin: 8; bottomMargin: 16 }
        clip: true
        contentHeight: entries.height
        boundsBehavior: Flickable.StopAtBounds
        PreferenceOverlayEntries {
            id: entries
            width: parent.width
        }
    }
}
