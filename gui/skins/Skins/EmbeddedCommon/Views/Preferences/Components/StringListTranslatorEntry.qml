import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// One preference with a few named choices (a list or an on/off value): its title and a button
// per choice, the chosen one lit.
Entry {
    id: entry

    property alias path: preference.path

    Identifiers { id: ids }
    State.QmlStateNode { id: preference }

    enabled: preference.available && preference.entries.length > 0 && preference.editable
    opacity: enabled ? 1.0 : 0.4

    Flow {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: preference.entries
            delegate: Items.TextButton {
                objectName: entry.objectName + "Choice" + index
                height: 56
                width: Math.max(112, implicitLabel.implicitWidth + 32)
                fontSize: 20
                text: modelData
                lit: index === preference.index
                litColor: ids.selection
                onClicked: preference.select(index)
                Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: modelData }
            }
        }
    }
}
