import QtQuick 2.12
import ".."

// A short note that something was refused, over the place it was refused at. It goes by
// itself after a few seconds and takes no touch: a pad under it still plays.
MilkGlassPane {
    id: hint

    property alias text: label.text
    property int duration: 3000
    property bool shown: false

    function show(message) {
        if (message !== undefined)
            text = message
        shown = true
        timer.restart()
    }

    Identifiers { id: ids }

    visible: shown
    width: Math.min(parent ? parent.width - 32 : 480, label.implicitWidth + 48)
    height: label.height + 32
    border.color: ids.warning
    border.width: 2

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, hint.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: ids.text
        font.pixelSize: 22
    }
    Timer {
        id: timer
        interval: hint.duration
        onTriggered: hint.shown = false
    }
}
