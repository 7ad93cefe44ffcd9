import QtQuick 2.12
import "../.."
import "../../Items" as Items

// One network of the list: its name, lit while it is connected; a tap connects to it, its
// INFO shows its details.
Rectangle {
    id: entry

    property var service: null
    property bool selected: false
    readonly property string networkName: service && service.name !== undefined ? service.name : ""
    readonly property bool connected: !!(service && service.connected)

    signal chosen()
    signal informationRequested()

    Identifiers { id: ids }

    height: 72
    radius: 6
    color: area.pressed ? Qt.lighter(ids.button, 1.4) : (selected ? ids.button : ids.panel)

    Text {
        anchors { left: parent.left; right: state.left; leftMargin: 20; rightMargin: 12; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 24
        text: entry.networkName
    }
    Text {
        id: state
        anchors { right: info.left; rightMargin: 20; verticalCenter: parent.verticalCenter }
        color: ids.selection
        font.pixelSize: 20
        font.bold: true
        text: entry.connected ? qsTr("CONNECTED") : ""
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: entry.chosen()
    }
    Items.Button {
        id: info
        objectName: entry.objectName + "Info"
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 110
        height: 56
        text: qsTr("INFO")
        onClicked: entry.informationRequested()
    }
}
