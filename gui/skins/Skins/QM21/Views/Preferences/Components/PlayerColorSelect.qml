import QtQuick 2.12
import "../../../../EmbeddedCommon"
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../EmbeddedCommon/Views/Preferences/Components"
import "../../../../Common/StateNodes" as State

// The four players' deck colours, and which player this one is: the chosen player's colours
// are the ones its two decks show.
Row {
    id: select

    signal colorRequested(int player, string layer)

    Identifiers { id: ids }
    State.QmlStateNode { id: thisPlayer; path: "/Client/Preferences/Player" }

    spacing: 16

    Repeater {
        model: 4
        delegate: Column {
            readonly property int player: index + 1
            spacing: 8
            Items.TextButton {
                objectName: select.objectName + "Player" + player
                width: 184
                height: 48
                fontSize: 18
                text: qsTr("PLAYER %1").arg(player)
                lit: thisPlayer.index === index
                litColor: ids.selection
                enabled: thisPlayer.available
                onClicked: thisPlayer.select(index)
            }
            Row {
                spacing: 8
                PlayerColorDeckBox {
                    objectName: select.objectName + "Player" + player + "A"
                    player: parent.parent.player
                    deckLayer: "A"
                    onClicked: select.colorRequested(player, deckLayer)
                }
                PlayerColorDeckBox {
                    objectName: select.objectName + "Player" + player + "B"
                    player: parent.parent.player
                    deckLayer: "B"
                    onClicked: select.colorRequested(player, deckLayer)
                }
            }
        }
    }
}
