import QtQuick 2.12

// What lies under a dialog: the screen dimmed, and every touch beside the dialog kept from the
// views below. A tap beside the dialog is reported; the owner decides whether it closes.
Rectangle {
    id: overlay

    property bool open: false

    signal outsideTapped()

    visible: open
    color: "#99000000"

    MouseArea {
        anchors.fill: parent
        onClicked: overlay.outsideTapped()
    }
}
