import QtQuick 2.12
import "../../.."
import "../../../Items" as Items

// Which of a player's two layers a colour is for: the deck's A or its B layer.
Row {
    id: selector

    property string deckLayer: "A"

    Identifiers { id: ids }

    spacing: 8

    Repeater {
        model: ["A", "B"]
        delegate: Items.TextButton {
            objectName: selector.objectName + modelData
            width: 120
            height: 56
            fontSize: 20
            text: qsTr("LAYER %1").arg(modelData)
            lit: selector.deckLayer === modelData
            litColor: ids.selection
            onClicked: selector.deckLayer = modelData
        }
    }
}
