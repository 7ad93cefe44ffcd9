import QtQuick 2.12

// The mark of a track with explicit content.
Rectangle {
    // The row's "explicitContent" role.
    property var value
    readonly property bool explicitContent: value === true

    visible: explicitContent
    width: visible ? 22 : 0
    height: 22
    radius: 3
    color: "#a0a0a0"

    Text {
        anchors.centerIn: parent
        color: "#000000"
        font.pixelSize: 15
        font.bold: true
        text: "E"
    }
}
