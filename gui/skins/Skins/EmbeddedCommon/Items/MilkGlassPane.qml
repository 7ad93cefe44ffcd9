import QtQuick 2.12

// A pane of frosted glass: the view under it shows through, dimmed, so that a note laid over
// a view leaves the view readable around it.
Rectangle {
    radius: 8
    color: Qt.rgba(0.1, 0.1, 0.1, 0.88)
    border.color: Qt.rgba(1, 1, 1, 0.15)
    border.width: 1
}
