import QtQuick 2.12
import ".."

// A touch button: lit in its colour, pressed while held.
Rectangle {
    id: button

    property alias text: label.text
    property bool lit: false
    property color litColor: ids.play
    property color litTextColor: ids.background
    property int fontSize: 22
    readonly property alias pressed: area.pressed

    signal clicked()
    signal held()
    signal released()

    Identifiers { id: ids }

    width: 160
    height: 72
    radius: 6
    color: lit ? litColor : (area.pressed ? Qt.lighter(ids.button, 1.4) : ids.button)
    opacity: enabled ? 1.0 : 0.4

    Text {
        id: label
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: button.lit ? button.litTextColor : ids.text
        font.pixelSize: button.fontSize
        font.bold: true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
        onPressed: button.held()
        onReleased: button.released()
        onCanceled: button.released()
    }
}
