import QtQuick 2.12
import ".."
import "../.."

// A few preferences over the decks, in reach while a DJ plays: the decks dim behind a panel
// that holds the entries (the children) under a title and a close button.
Rectangle {
    id: overlay

    property string title
    default property alias entries: column.data

    signal closeRequested()

    Identifiers { id: ids }

    color: "#99000000"

    // Touches beside the panel close it, and reach nothing behind it.
    MouseArea {
        anchors.fill: parent
        onClicked: overlay.closeRequested()
    }

    Rectangle {
        id: panel
        objectName: overlay.objectName + "Panel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 1040)
        height: Math.min(parent.height - 48, heading.height + column.height + 56)
        radius: 8
        color: ids.background
        border.color: ids.selection
        border.width: 2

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
                text: overlay.title
            }
            Button {
                objectName: overlay.objectName + "Close"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                height: 56
                text: qsTr("CLOSE")
                onClicked: overlay.closeRequested()
            }
        }

        Flickable {
            anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: parent.bottom
                      leftMargin: 24; rightMargin: 24; topMargin: 8; bottomMargin: 16 }
            clip: true
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: parent.width
            }
        }
    }
}
