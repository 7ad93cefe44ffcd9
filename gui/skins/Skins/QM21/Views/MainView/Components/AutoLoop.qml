import QtQuick 2.12
import "../../../../EmbeddedCommon/Views/MainView" as Main

// The deck panel's auto-loop line: the loop length and its button at the left, and at the
// panel's far edge the light that tells a loop plays.
Item {
    id: autoLoopLine

    property int deck: 1

    implicitHeight: autoLoop.height

    Main.AutoLoop {
        id: autoLoop
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        deck: autoLoopLine.deck
    }
    LoopInfo {
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        deck: autoLoopLine.deck
    }
}
