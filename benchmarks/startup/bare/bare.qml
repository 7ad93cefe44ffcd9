import QtQuick 2.12

Rectangle {
    width: 1280
    height: 800
    color: "black"

    Column {
        anchors.centerIn: parent
        spacing: 12
        Repeater {
            model: 8
            Rectangle {
                width: 600
                height: 40
                radius: 6
                color: index % 2 ? "#202830" : "#303840"
                Text {
                    anchors.centerIn: parent
                    color: "white"
                    font.pixelSize: 22
                    text: "Row " + (index + 1)
                }
            }
        }
    }
}
