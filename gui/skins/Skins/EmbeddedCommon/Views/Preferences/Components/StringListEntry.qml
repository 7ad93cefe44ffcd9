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

    // A long list wraps onto more lines. Greyed, the buttons dim themselves (dimming the row as
    // well would dim them twice, past reading).
    height: Math.max(72, choiceFlow.height + 16)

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
                // A greyed row still shows its choice: framed in the choice colour, its label
                // in the text colour (the lit fill under a dimmed dark label does not read).
                lit: index === entry.currentIndex
                litColor: entry.enabled ? ids.selection : "transparent"
                litTextColor: entry.enabled ? ids.background : ids.text
                border.color: index === entry.currentIndex ? ids.selection : "#555555"
                border.width: index === entry.currentIndex && !entry.enabled ? 3 : 1
                onClicked: entry.chosen(index)
                Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: parent.text }
            }
        }
    }
}
