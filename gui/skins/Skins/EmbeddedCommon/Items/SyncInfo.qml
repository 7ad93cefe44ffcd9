import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// How a deck follows the tempo leader: its tempo only, or its tempo and beats; nothing while it
// plays on its own.
Text {
    id: syncInfo

    property int deck: 1

    Identifiers { id: ids }
    State.QmlStateNode { id: mode; path: "/Engine/Deck" + syncInfo.deck + "/SyncMode" }

    objectName: "syncInfo" + deck
    visible: mode.index > 0
    color: ids.sync
    font.pixelSize: 14
    font.bold: true
    text: mode.index === 2 ? qsTr("BEAT SYNC") : qsTr("TEMPO SYNC")
}
