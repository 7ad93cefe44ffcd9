import QtQuick 2.12
import "../../.."
import "../.." as Items

// The board's own check of its SD-card interface lines, read from the board when the page
// opens and at CHECK AGAIN. Off the player's board there is nothing to read, and it says so.
Item {
    id: check

    // The script root's answer when no board register could be read.
    readonly property real unreadable: 4294967295
    property real word: unreadable
    readonly property bool available: word !== unreadable

    function read() {
        word = typeof Tessel.getHardwareCheckRegisterValue === "function" ? Tessel.getHardwareCheckRegisterValue() : unreadable
    }
    function hex(value) {
        var text = value.toString(16).toUpperCase()
        while (text.length < 8)
            text = "0" + text
        return "0x" + text
    }

    Identifiers { id: ids }

    width: parent ? parent.width : 480
    height: again.height
    Component.onCompleted: read()

    Items.TrackInfoEntry {
        id: entry
        objectName: "hardwareCheck"
        anchors { left: parent.left; right: again.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
        labelWidth: check.width * 0.35
        label: qsTr("SD card interface")
        value: check.available ? check.hex(check.word) : qsTr("Not readable on this machine")
    }
    Items.Button {
        id: again
        objectName: "hardwareCheckAgain"
        anchors.right: parent.right
        width: 200
        height: 56
        fontSize: 18
        text: qsTr("CHECK AGAIN")
        onClicked: check.read()
    }
}
