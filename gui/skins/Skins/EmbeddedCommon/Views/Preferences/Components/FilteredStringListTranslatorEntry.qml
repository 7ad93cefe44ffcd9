import QtQuick 2.12
import StateMap 1.0
import "../../.."
import "../../../Items" as Items

// A list the DJ filters: every entry of a selectable list, each one lit while it stays in the
// chosen set; a tap takes it in or out.
Entry {
    id: entry

    property string path

    Identifiers { id: ids }

    height: Math.max(72, choiceFlow.height + 16)
    enabled: choiceButtons.count > 0
    opacity: enabled ? 1.0 : 0.4

    SelectableStringListTranslatorPropertyModel {
        id: choices
        stateProperty: entry.path.length > 0 ? Tessel.getProperty(entry.path) : null
    }

    Flow {
        id: choiceFlow
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            id: choiceButtons
            model: choices
            delegate: Items.TextButton {
                objectName: entry.objectName + "Choice" + index
                height: 56
                width: Math.max(78, implicitLabel.implicitWidth + 24)
                fontSize: 20
                text: model.display
                lit: model.selected
                litColor: ids.selection
                onClicked: model.selected = !model.selected
                Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: parent.text }
            }
        }
    }
}
