import QtQuick 2.12

// Listens to a track on the headphones before it goes to a deck: a tap starts the preview,
// another stops it. Where the player cannot preview (no preview output, or a list of another
// program), the button is shown struck through, and a tap only says so.
Rectangle {
    id: button

    property bool available: false
    property bool playing: false
    property color litColor: "#00a8b1"

    // A tap on an available button; the owner starts or stops the preview.
    signal toggled()
    // A tap on a button that cannot preview.
    signal unavailableTapped()

    implicitWidth: 48
    implicitHeight: 48
    radius: width / 2
    color: playing ? litColor : (area.pressed ? "#5a5a5a" : "transparent")
    border { width: 2; color: playing ? litColor : "#a0a0a0" }
    opacity: available ? 1.0 : 0.35

    // Headphones: a play mark while idle, a stop mark while previewing.
    Text {
        anchors.centerIn: parent
        color: button.playing ? "#000000" : "#ffffff"
        font.pixelSize: button.height * 0.4
        text: button.playing ? "\u25A0" : "\u25B6"
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !button.available
        width: parent.width * 0.9
        height: 2
        rotation: -45
        color: "#a0a0a0"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.available ? button.toggled() : button.unavailableTapped()
    }
}
