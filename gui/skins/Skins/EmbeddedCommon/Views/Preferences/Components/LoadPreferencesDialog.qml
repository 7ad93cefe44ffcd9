import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// Asked when a drive that carries saved preferences comes in: load them in place of the
// player's, or keep the player's. Either answer ends the question.
Rectangle {
    id: dialog

    readonly property string profiles: "/Client/Preferences/Profile/"
    // Whether the question is up; the dimmed screen behind the dialog follows it.
    readonly property bool asked: asking.on

    Identifiers { id: ids }
    State.QmlStateNode { id: asking; path: dialog.profiles + "ShowLoadDialog" }
    State.QmlStateNode { id: load; path: dialog.profiles + "LoadApplicationProfile" }
    State.QmlStateNode { id: finished; path: "/GUI/FinshedLoadingProfile" }

    function answer(loadThem) {
        if (loadThem)
            load.trigger()
        asking.set(false)
        finished.trigger()
    }

    objectName: "loadPreferencesDialog"
    visible: asked
    width: 640
    height: 300
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Load preferences")
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 24 }
        spacing: 8
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            color: ids.dimText
            font.pixelSize: 22
            text: qsTr("This drive carries saved preferences. Load them in place of the player's?")
        }
        DriveName {
            objectName: "loadPreferencesDrive"
            width: parent.width
            font.pixelSize: 22
        }
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 24
        Items.Button {
            objectName: "keepPreferences"
            text: qsTr("KEEP")
            onClicked: dialog.answer(false)
        }
        Items.Button {
            objectName: "loadPreferences"
            text: qsTr("LOAD")
            lit: true
            litColor: ids.selection
            onClicked: dialog.answer(true)
        }
    }
}
