import QtQuick 2.12
import "../../.."

// The player's software version.
Entry {
    id: entry

    Identifiers { id: ids }

    title: qsTr("Software version")

    Text {
        objectName: entry.objectName + "Value"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        color: ids.text
        font.pixelSize: 24
        text: Qt.application.version.length > 0 ? Qt.application.version : qsTr("Unknown")
    }
}
