import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// A preference with a value that steps up and down: its value between a minus and a plus
// button. Each button is the engine's own hold control when there is one (it repeats while
// held), else one step of the value per tap.
Entry {
    id: entry

    property alias path: preference.path
    property alias decreasePath: decrease.path
    property alias increasePath: increase.path

    Identifiers { id: ids }
    State.QmlStateNode { id: preference }
    State.QmlStateNode { id: decrease }
    State.QmlStateNode { id: increase }

    enabled: preference.available
    opacity: enabled ? 1.0 : 0.4

    Row {
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        spacing: 16

        Items.Button {
            objectName: entry.objectName + "Decrease"
            width: 72
            height: 56
            text: "\u2212"
            enabled: decrease.path.length > 0 ? decrease.available && decrease.editable : preference.editable
            onHeld: if (decrease.path.length > 0) decrease.set(true)
            onReleased: if (decrease.path.length > 0) decrease.set(false)
            onClicked: if (decrease.path.length === 0) preference.step(false)
        }
        Text {
            objectName: entry.objectName + "Value"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            color: ids.text
            font.pixelSize: 24
            font.bold: true
            text: preference.text
        }
        Items.Button {
            objectName: entry.objectName + "Increase"
            width: 72
            height: 56
            text: "+"
            enabled: increase.path.length > 0 ? increase.available && increase.editable : preference.editable
            onHeld: if (increase.path.length > 0) increase.set(true)
            onReleased: if (increase.path.length > 0) increase.set(false)
            onClicked: if (increase.path.length === 0) preference.step(true)
        }
    }
}
