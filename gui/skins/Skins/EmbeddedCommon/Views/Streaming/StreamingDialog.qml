import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The frame of the streaming view's dialogs: a dimmed screen, a panel with its title, the
// dialog's own content under it and a CLOSE in its corner.
Rectangle {
    id: dialog

    property string title
    property string closeName: "closeStreamingDialog"
    property alias panelWidth: panel.width
    property alias panelHeight: panel.height
    // The dialog's own items go into the panel, below the title.
    default property alias content: body.data

    signal closeRequested()

    Identifiers { id: ids }

    color: "#99000000"
    visible: false

    // Touches stay on the dialog.
    MouseArea { anchors.fill: parent }

    Rectangle {
        id: panel
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 24 }
        width: 760
        height: 460
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        Text {
            id: heading
            anchors { left: parent.left; right: close.left; top: parent.top; margins: 20 }
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: dialog.title
        }
        Items.Button {
            id: close
            objectName: dialog.closeName
            anchors { right: parent.right; top: parent.top; margins: 12 }
            width: 140
            height: 60
            text: qsTr("CLOSE")
            onClicked: dialog.closeRequested()
        }
        Item {
            id: body
            anchors { left: parent.left; right: parent.right; top: close.bottom; bottom: parent.bottom; margins: 20 }
        }
    }
}
