import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// Several values of one kind side by side (one per deck, say), each between its own minus and
// plus, which step it by its display unit and repeat while held; a value the player does not
// have is left out.
Entry {
    id: entry

    // [{ label: "LEFT", path: "/Client/Preferences/..." }, ...]
    property var values: []
    // One step, in the unit the value is shown in (seconds, say).
    property real stepSize: 1

    Identifiers { id: ids }

    height: Math.max(72, valueFlow.height + 16)

    Flow {
        id: valueFlow
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 24
        Repeater {
            model: entry.values
            delegate: Row {
                id: valueRow
                visible: value.available
                spacing: 8
                State.QmlStateNode { id: value; path: modelData.path }
                function stepBy(direction) {
                    value.setUnnormalized(value.unnormalized + direction * entry.stepSize)
                }
                Timer {
                    interval: 120
                    repeat: true
                    running: decrease.pressed || increase.pressed
                    onTriggered: valueRow.stepBy(decrease.pressed ? -1 : 1)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    color: ids.dimText
                    font.pixelSize: 18
                    font.bold: true
                    text: modelData.label
                }
                Items.Button {
                    id: decrease
                    objectName: entry.objectName + "Decrease" + index
                    width: 64
                    height: 56
                    text: "\u2212"
                    enabled: value.editable
                    onClicked: valueRow.stepBy(-1)
                }
                Text {
                    objectName: entry.objectName + "Value" + index
                    width: 96
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    color: ids.text
                    font.pixelSize: 24
                    font.bold: true
                    text: value.text
                }
                Items.Button {
                    id: increase
                    objectName: entry.objectName + "Increase" + index
                    width: 64
                    height: 56
                    text: "+"
                    enabled: value.editable
                    onClicked: valueRow.stepBy(1)
                }
            }
        }
    }
}
