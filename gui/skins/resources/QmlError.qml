import QtQuick 2.12

// The skin could not be loaded: its errors, for the developer (option "aaa").
Rectangle {
    color: "black"
    Flickable {
        anchors.fill: parent
        anchors.margins: 12
        contentHeight: errorText.height
        clip: true
        Text {
            id: errorText
            objectName: "qmlErrors"
            width: parent.width
            color: "white"
            wrapMode: Text.Wrap
            text: TesselGUI.qmlErrorString()
        }
    }
}
