import QtQuick 2.12
import "../.."
import ".." as Items

// A dialog's title line, with the close button on its right while the dialog may be closed.
Item {
    id: header

    property alias title: heading.text
    property bool closable: false
    property alias closeButtonName: close.objectName
    property int fontSize: 26

    signal closeRequested()

    Identifiers { id: ids }

    height: 80

    Text {
        id: heading
        anchors {
            left: parent.left
            right: header.closable ? close.left : parent.right
            verticalCenter: parent.verticalCenter
            leftMargin: 24
            rightMargin: 16
        }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: header.fontSize
        font.bold: true
    }
    Items.DialogCloseButton {
        id: close
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        visible: header.closable
        onClicked: header.closeRequested()
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: ids.button
    }
}
