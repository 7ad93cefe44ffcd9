import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// One preference with a few named choices (a list or an on/off value): its title and a button
// per choice, the chosen one lit.
Entry {
    id: entry

    property alias path: preference.path
    // The label of a choice whose text is empty (a range left open, say).
    property string emptyText: "\u2014"

    Identifiers { id: ids }
    State.QmlStateNode { id: preference }

    // A long list wraps onto more lines.
    height: Math.max(72, choices.height + 16)
    enabled: preference.available && preference.entries.length > 0 && preference.editable
    opacity: enabled ? 1.0 : 0.4

    Flow {
        id: choices
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: preference.entries
            delegate: Items.TextButton {
                objectName: entry.objectName + "Choice" + index
                height: 56
                width: Math.max(112, implicitLabel.implicitWidth + 32)
                fontSize: 20
                text: modelData.length > 0 ? modelData : entry.emptyText
                lit: index === preference.index
                litColor: ids.selection
                onClicked: preference.select(index)
                Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: parent.text }
            }
        }
    }
}
