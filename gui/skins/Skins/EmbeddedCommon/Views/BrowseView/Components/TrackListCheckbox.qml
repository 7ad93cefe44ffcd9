import QtQuick 2.12

// The track list's check box: a row in the selection, or (in the list's head) some rows in it.
Item {
    id: box

    property bool checked: false
    property color checkedColor: "#00a8b1"
    property color color: "#a0a0a0"

    signal toggled()

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        anchors.centerIn: parent
        width: 28
        height: 28
        radius: 4
        color: box.checked ? box.checkedColor : "transparent"
        border { width: 2; color: box.checked ? box.checkedColor : box.color }

        Text {
            anchors.centerIn: parent
            visible: box.checked
            color: "#000000"
            font.pixelSize: 20
            font.bold: true
            text: "\u2713"
        }
    }
    // The whole square, not only the box, takes the finger.
    MouseArea {
        anchors.fill: parent
        onClicked: box.toggled()
    }
}
