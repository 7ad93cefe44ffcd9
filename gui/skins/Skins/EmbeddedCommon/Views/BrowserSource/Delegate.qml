import QtQuick 2.12
import "../.."
import "../../Items" as Items

// One browser source: lit when it is the current one, framed while the encoder rests on it. A
// drive shows the platform's icon for its folder, in the text colour, where there is one.
Rectangle {
    id: entry

    property string name
    property bool current: false
    property bool highlighted: false
    // An image URL; empty for none.
    property string iconSource: ""
    signal chosen()

    Identifiers { id: ids }

    height: 64
    color: current ? ids.selection : (area.pressed ? ids.button : ids.panel)
    border.color: ids.text
    border.width: highlighted ? 2 : 0

    Items.ColoredImageButtonLayer {
        id: icon
        objectName: entry.objectName.length > 0 ? entry.objectName + "Icon" : ""
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 44
        height: 44
        share: 0.8
        source: entry.iconSource
        pressed: area.pressed
        visible: entry.iconSource.length > 0 && icon.ready
    }
    Text {
        anchors { left: icon.visible ? icon.right : parent.left; leftMargin: icon.visible ? 12 : 20; verticalCenter: parent.verticalCenter }
        color: ids.text
        font.pixelSize: 24
        text: entry.name
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: entry.chosen()
    }
}
