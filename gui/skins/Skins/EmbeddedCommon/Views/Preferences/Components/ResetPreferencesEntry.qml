import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// Puts every preference back to its factory value; a second tap confirms, so that a stray
// touch on stage does not undo a DJ's set-up.
Entry {
    id: entry

    property bool asking: false

    State.QmlStateNode { id: resetAll; path: "/Client/Preferences/ResetAll" }

    title: qsTr("Reset preferences")
    detail: asking ? qsTr("Tap RESET again to reset every preference") : ""
    onVisibleChanged: asking = false

    Row {
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        spacing: 8
        EntryButton {
            objectName: entry.objectName + "Button"
            text: qsTr("RESET")
            lit: entry.asking
            enabled: resetAll.available
            onClicked: {
                if (entry.asking)
                    resetAll.trigger()
                entry.asking = !entry.asking
            }
        }
        EntryButton {
            objectName: entry.objectName + "Cancel"
            visible: entry.asking
            text: qsTr("CANCEL")
            onClicked: entry.asking = false
        }
    }
}
