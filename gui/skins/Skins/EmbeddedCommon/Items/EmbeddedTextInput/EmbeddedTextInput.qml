import QtQuick 2.12
import "../.."

// A text field of the touch screen. A tap puts the cursor there and brings up the touch
// keyboard, which types into the field that has the focus; a physical keyboard types into it
// too, and its first key puts the touch keyboard away, so that it hides nothing meanwhile.
Rectangle {
    id: field

    property alias text: input.text
    property alias input: input
    property string placeholder
    // The name the field's text input is found by.
    property string inputName
    // Passwords show dots, on the screen and on the keyboard's way in.
    property bool password: false
    property alias maximumLength: input.maximumLength
    property int fontSize: 22
    // The touch keyboard types into this field while it has the focus.
    property bool keyboardWanted: false

    // Enter, on either keyboard.
    signal accepted()

    Identifiers { id: ids }

    function openKeyboard() {
        input.forceActiveFocus()
        keyboardWanted = true
        var keyboard = touchKeyboard()
        if (keyboard)
            keyboard.requester = field
    }
    // The screen's one keyboard sits beside one of the field's ancestors.
    function touchKeyboard() {
        for (var item = field.parent; item; item = item.parent) {
            var children = item.children
            for (var i = 0; i < children.length; ++i) {
                if (children[i].objectName === "keyboard")
                    return children[i]
            }
        }
        return null
    }
    // The keyboard goes away and the field gives up the focus; the text stays.
    function closeKeyboard() {
        keyboardWanted = false
        input.focus = false
    }
    // The keyboard's keys.
    function typeText(characters) {
        if (input.selectedText.length > 0)
            input.remove(input.selectionStart, input.selectionEnd)
        var at = input.cursorPosition
        input.insert(at, characters)
        input.cursorPosition = Math.min(at + characters.length, input.length)
    }
    function backspace() {
        if (input.selectedText.length > 0) {
            input.remove(input.selectionStart, input.selectionEnd)
            return
        }
        var at = input.cursorPosition
        if (at > 0)
            input.remove(at - 1, at)
    }
    function enter() {
        keyboardWanted = false
        field.accepted()
    }

    height: 56
    radius: 6
    color: ids.panel
    border.color: input.activeFocus ? ids.selection : ids.button
    border.width: 2

    // Under the input, which takes the touches.
    Text {
        anchors { left: input.left; right: input.right; verticalCenter: parent.verticalCenter }
        visible: input.text.length === 0
        elide: Text.ElideRight
        color: ids.dimText
        font.pixelSize: field.fontSize
        text: field.placeholder
    }
    TextInput {
        id: input
        objectName: field.inputName
        // The whole field takes the touch.
        anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
        verticalAlignment: TextInput.AlignVCenter
        color: ids.text
        font.pixelSize: field.fontSize
        clip: true
        selectByMouse: true
        echoMode: field.password ? TextInput.Password : TextInput.Normal
        onAccepted: field.enter()
        onActiveFocusChanged: {
            if (!activeFocus)
                field.keyboardWanted = false
        }
        // Not accepted: the input still takes the key.
        Keys.onPressed: field.keyboardWanted = false

        // The press goes on to the input, which places the cursor.
        MouseArea {
            anchors.fill: parent
            onPressed: {
                field.openKeyboard()
                mouse.accepted = false
            }
        }
    }
}
