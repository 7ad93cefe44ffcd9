import QtQuick 2.12
import "../../../../EmbeddedCommon/Views/Preferences/Components"

// The preference row of the player colours: the players with their two deck colours, each
// colour opening the colour wheel.
Entry {
    id: entry

    signal colorRequested(int player, string layer)

    title: qsTr("Player colours")
    detail: qsTr("This player's number, and each player's deck colours")
    height: 136

    PlayerColorSelect {
        objectName: entry.objectName + "Select"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        onColorRequested: entry.colorRequested(player, layer)
    }
}
