import QtQuick 2.12
import "../../.."
import "../../../Items" as Items

// A row of named choices, a button per choice with the chosen one lit; its owner says what the
// choices are and what a tap does.
Entry {
    id: entry

    property var choices: []
    property int currentIndex: -1
    // The label of a choice whose text is empty (a range left open, say).
    property string emptyText: "\u2014"

    signal chosen(int index)

    Identifiers { id: ids }

    // A long list wraps onto more lines.
    height: Math.max(72, choiceFlow.height + 16)
    opacity: enabled ? 1.0 : 0.4

    Flow {
        id: choiceFlow
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: entry.choices
            delegate: Items.TextButton {
                objectName: entry.objectName + "Choice" + index
                height: 56
                width: Math.max(112, implicitLabel.implicitWidth + 32)
                fontSize: 20
                text: modelData.length > 0 ? modelData : entry.emptyText
                lit: index === entry.currentIndex
                litColor: ids.selection
                onClicked: entry.chosen(index)
                Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: parent.text }
            }
        }
    }
}
