import QtQuick 2.12
import "../.."

// Said in place of the services when the player has none to offer.
Rectangle {
    id: box

    property alias text: message.text

    Identifiers { id: ids }

    objectName: "streamingNoSourceAvailable"
    height: message.height + 48
    radius: 8
    color: ids.panel

    Text {
        id: message
        objectName: "streamingEmptyState"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 24 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 28
        text: qsTr("No streaming service is available on this player")
    }
}
