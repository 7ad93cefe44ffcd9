import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// A preference row that starts one action of the engine (a trigger) with its button.
Entry {
    id: entry

    property alias path: action.path
    property alias buttonText: button.text

    State.QmlStateNode { id: action }

    EntryButton {
        id: button
        objectName: entry.objectName + "Button"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        enabled: action.available && action.editable
        onClicked: action.trigger()
    }
}
