import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The elapsed or the remaining time of a deck's track, as the deck's time view chooses; a tap
// switches between them.
Column {
    id: timeInfo

    property int deck: 1
    readonly property bool showsElapsed: viewMode.on

    Identifiers { id: ids }
    State.QmlStateNode { id: viewMode; path: "/Engine/Deck" + timeInfo.deck + "/Track/TimeViewMode" }
    State.QmlStateNode { id: elapsed; path: "/Engine/Deck" + timeInfo.deck + "/Track/ElapsedTime" }
    State.QmlStateNode { id: remaining; path: "/Engine/Deck" + timeInfo.deck + "/Track/RemainingTime" }

    Text {
        color: ids.dimText
        font.pixelSize: 16
        text: timeInfo.showsElapsed ? qsTr("ELAPSED") : qsTr("REMAINING")
    }
    Text {
        objectName: "time" + timeInfo.deck
        color: ids.text
        font.pixelSize: 40
        font.bold: true
        text: {
            var shown = timeInfo.showsElapsed ? elapsed.text : remaining.text
            return shown.length > 0 ? shown : "--:--"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: viewMode.toggle()
        }
    }
}
