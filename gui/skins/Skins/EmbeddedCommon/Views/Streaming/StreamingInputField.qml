import QtQuick 2.12
import "../.."
import "../../Items/EmbeddedTextInput"

// One labelled field of the streaming dialogs, typed on the touch keyboard; a password shows
// dots and is handed on, never kept.
Column {
    id: entry

    property alias label: caption.text
    property alias text: field.text
    property alias placeholder: field.placeholder
    property alias inputName: field.inputName
    property alias password: field.password

    signal accepted()

    Identifiers { id: ids }

    function openKeyboard() {
        field.openKeyboard()
    }
    function closeKeyboard() {
        field.closeKeyboard()
    }

    spacing: 6

    Text {
        id: caption
        width: entry.width
        color: ids.dimText
        font.pixelSize: 20
    }
    EmbeddedTextInput {
        id: field
        width: entry.width
        onAccepted: entry.accepted()
    }
}
