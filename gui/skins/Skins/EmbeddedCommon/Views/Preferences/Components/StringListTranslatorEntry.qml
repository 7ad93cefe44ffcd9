import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// One preference with a few named choices (a list or an on/off value): its title and a button
// per choice, the chosen one lit.
Item {
    id: entry

    property alias path: preference.path
    property string title

    Identifiers { id: ids }
    State.QmlStateNode { id: preference }

    height: 96
    enabled: preference.available && preference.entries.length > 0
    opacity: enabled ? 1.0 : 0.4

    Text {
        id: label
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: 300
        color: ids.text
        font.pixelSize: 24
        text: entry.title
    }
    Flow {
        anchors { left: label.right; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: preference.entries
            delegate: Items.TextButton {
                objectName: entry.objectName + "Choice" + index
                height: 56
                width: Math.max(120, implicitLabel.implicitWidth + 32)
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
