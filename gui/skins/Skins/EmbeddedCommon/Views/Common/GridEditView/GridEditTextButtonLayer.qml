import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The grid's tempo in words: halve, double, tap along, and back to the analysed grid.
Row {
    id: buttons

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    spacing: 8
    readonly property real buttonWidth: (width - 3 * spacing) / 4

    State.QmlStateNode { id: halve; path: buttons.base + "HalveTempo" }
    State.QmlStateNode { id: twice; path: buttons.base + "DoubleTempo" }
    State.QmlStateNode { id: tap; path: buttons.base + "TapTempo" }
    State.QmlStateNode { id: reset; path: buttons.base + "ResetTempo" }

    Items.TextButton {
        objectName: "gridHalveTempo" + buttons.deck
        width: buttons.buttonWidth
        height: 56
        fontSize: 20
        text: qsTr("\u00F72")
        enabled: halve.available && halve.editable
        onClicked: halve.trigger()
    }
    Items.TextButton {
        objectName: "gridDoubleTempo" + buttons.deck
        width: buttons.buttonWidth
        height: 56
        fontSize: 20
        text: qsTr("\u00D72")
        enabled: twice.available && twice.editable
        onClicked: twice.trigger()
    }
    Items.TextButton {
        objectName: "gridTapTempo" + buttons.deck
        width: buttons.buttonWidth
        height: 56
        fontSize: 20
        text: qsTr("TAP")
        enabled: tap.available && tap.editable
        onClicked: tap.trigger()
    }
    Items.TextButton {
        objectName: "gridResetTempo" + buttons.deck
        width: buttons.buttonWidth
        height: 56
        fontSize: 20
        text: qsTr("RESET")
        enabled: reset.available && reset.editable
        onClicked: reset.trigger()
    }
}
