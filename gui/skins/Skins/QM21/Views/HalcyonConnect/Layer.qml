import QtQuick 2.12
import "../../../EmbeddedCommon"
import "../../../EmbeddedCommon/Items" as Items

// The connect view's layer over the decks: a dimmed screen with one panel, its title and a
// CLOSE; a tap beside the panel closes it too.
Rectangle {
    id: layer

    property string title
    property string closeName: "closeLayer"
    default property alias content: body.data

    signal closeRequested()

    Identifiers { id: ids }

    color: "#99000000"

    MouseArea {
        anchors.fill: parent
        onClicked: layer.closeRequested()
    }

    Rectangle {
        anchors { fill: parent; margins: 40 }
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        // Touches on the panel stay there.
        MouseArea { anchors.fill: parent }

        Text {
            anchors { left: parent.left; right: close.left; top: parent.top; margins: 20 }
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 28
            font.bold: true
            text: layer.title
        }
        Items.Button {
            id: close
            objectName: layer.closeName
            anchors { right: parent.right; top: parent.top; margins: 12 }
            width: 140
            height: 60
            text: qsTr("CLOSE")
            onClicked: layer.closeRequested()
        }
        Item {
            id: body
            anchors { left: parent.left; right: parent.right; top: close.bottom; bottom: parent.bottom; margins: 20 }
        }
    }
}
