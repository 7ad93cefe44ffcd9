import QtQuick 2.12
import "../../../../EmbeddedCommon/Views/Preferences/Components"

// The preference row of the player colours: the players with their two deck colours, each
// colour opening the colour wheel.
Entry {
    id: entry

    signal colorRequested(int player, string layer)

    title: qsTr("Player colours")
    detail: qsTr("Which player this is; its decks' colours")
    height: 136

    PlayerColorSelect {
        objectName: entry.objectName + "Select"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        onColorRequested: entry.colorRequested(player, layer)
    }
}
