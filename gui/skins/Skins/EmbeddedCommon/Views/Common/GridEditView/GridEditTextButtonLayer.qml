import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The grid's tempo in words: halve, double, tap along, and back to the analysed grid.
Row {
    id: layer

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    spacing: 8

    State.QmlStateNode { id: halve; path: layer.base + "HalveTempo" }
    State.QmlStateNode { id: twice; path: layer.base + "DoubleTempo" }
    State.QmlStateNode { id: tap; path: layer.base + "TapTempo" }
    State.QmlStateNode { id: reset; path: layer.base + "ResetTempo" }

    Repeater {
        model: [
            { name: "gridHalveTempo", label: qsTr("\u00F72"), node: halve },
            { name: "gridDoubleTempo", label: qsTr("\u00D72"), node: twice },
            { name: "gridTapTempo", label: qsTr("TAP"), node: tap },
            { name: "gridResetTempo", label: qsTr("RESET"), node: reset }
        ]
        delegate: Items.TextButton {
            objectName: modelData.name + layer.deck
            width: (layer.width - 3 * layer.spacing) / 4
            height: 56
            fontSize: 20
            text: modelData.label
            enabled: modelData.node.available && modelData.node.editable
            onClicked: modelData.node.trigger()
        }
    }
}
