import QtQuick 2.12
import "../.."
import ".." as Items
import "../EmbeddedTextInput"

// Asks for a text (a new list's name, for example), typed on the touch keyboard, which comes
// up with the dialog, or on a physical one. OK or the keyboard's ENTER answer it. Its owner
// shows it and opens it, and hides it at either answer.
Rectangle {
    id: dialog

    property alias title: heading.text
    property alias placeholder: field.placeholder
    property alias text: field.text
    property alias acceptText: accept.text

    signal accepted(string text)
    signal rejected()

    Identifiers { id: ids }

    function open(initialText) {
        field.text = initialText !== undefined ? initialText : ""
        field.openKeyboard()
        field.input.selectAll()
    }
    function answer() {
        var typed = field.text
        field.closeKeyboard()
        accepted(typed)
    }

    objectName: "textInputDialog"
    width: 720
    height: 240
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 26
        font.bold: true
    }
    EmbeddedTextInput {
        id: field
        anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 20 }
        inputName: "textInputField"
        onAccepted: dialog.answer()
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        spacing: 16
        Items.Button {
            objectName: "cancelTextInput"
            height: 60
            text: qsTr("CANCEL")
            onClicked: {
                field.closeKeyboard()
                dialog.rejected()
            }
        }
        Items.Button {
            id: accept
            objectName: "acceptTextInput"
            height: 60
            text: qsTr("OK")
            lit: true
            litColor: ids.selection
            onClicked: dialog.answer()
        }
    }
}
