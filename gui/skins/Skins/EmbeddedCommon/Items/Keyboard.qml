import QtQuick 2.12
import ".."
import "EmbeddedTextInput"

// The touch keyboard: a tapped text field (an EmbeddedTextInput) makes itself the keyboard's
// client, and the keyboard types into it while it keeps the focus and wants the keyboard. Shift makes the next letter a
// capital, a second shift keeps capitals on, a third one ends that; the page key switches to
// the symbols and back.
Rectangle {
    id: keyboard

    // The field that asked last; it lets go when it is destroyed.
    property Item requester: null
    // The field typed into.
    readonly property Item client: requester && requester.keyboardWanted && requester.input.activeFocus
                                   && requester.visible ? requester : null
    property bool shifted: false
    property bool capsLock: false
    property bool symbols: false
    readonly property bool capitals: !symbols && (shifted || capsLock)
    readonly property var rows: symbols ? layout.symbols : layout.letters
    readonly property real keyWidth: (width - 13 * spacing) / 12
    readonly property real keyHeight: 64
    readonly property real spacing: 8

    function type(key) {
        if (!client)
            return
        client.typeText(capitals ? key.toUpperCase() : key)
        if (shifted && !capsLock)
            shifted = false
    }
    function shift() {
        if (capsLock) {
            capsLock = false
            shifted = false
        } else if (shifted) {
            capsLock = true
        } else {
            shifted = true
        }
    }

    Identifiers { id: ids }
    EmbeddedTextInputLayout { id: layout }

    objectName: "keyboard"
    visible: client !== null
    height: 5 * keyHeight + 6 * spacing
    color: ids.panel
    // A new field starts in small letters.
    onClientChanged: {
        shifted = false
        capsLock = false
        symbols = false
    }

    // Touches between the keys stay on the keyboard.
    MouseArea { anchors.fill: parent }

    // One key: dark, lit while held or while its mode is on.
    component KeyboardKey: Rectangle {
        id: key

        property string label
        property bool lit: false

        signal tapped()

        height: keyboard.keyHeight
        radius: 6
        color: area.pressed ? ids.selection : (lit ? Qt.lighter(ids.button, 1.6) : ids.button)
        opacity: enabled ? 1.0 : 0.4

        Text {
            anchors.centerIn: parent
            color: ids.text
            font.pixelSize: key.label.length > 2 ? 20 : 28
            font.bold: key.label.length > 2
            text: key.label
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: key.tapped()
        }
    }

    // The keys are made when a field first asks for the keyboard: the screen shows without
    // them, and they stay made.
    Loader {
        anchors.fill: parent
        active: keyboard.client !== null || status === Loader.Ready
        sourceComponent: Component {
            Item {
                Column {
                    anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: keyboard.spacing }
                    spacing: keyboard.spacing

                    Repeater {
                        model: keyboard.rows.length
                        delegate: Row {
                            id: keyRow

                            readonly property int row: index
                            readonly property bool withShift: row === layout.shiftRow

                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: keyboard.spacing

                            KeyboardKey {
                                objectName: "keyboardShift"
                                visible: keyRow.withShift
                                width: keyboard.keyWidth * 1.5
                                label: keyboard.capsLock ? "\u21ea" : "\u21e7"
                                lit: keyboard.shifted || keyboard.capsLock
                                enabled: !keyboard.symbols
                                onTapped: keyboard.shift()
                            }
                            Repeater {
                                model: keyboard.rows[keyRow.row]
                                delegate: KeyboardKey {
                                    objectName: "keyboardKey_" + modelData
                                    width: keyboard.keyWidth
                                    label: keyboard.capitals ? modelData.toUpperCase() : modelData
                                    onTapped: keyboard.type(modelData)
                                }
                            }
                            KeyboardKey {
                                objectName: "keyboardBackspace"
                                visible: keyRow.withShift
                                width: keyboard.keyWidth * 1.5
                                label: "\u232b"
                                onTapped: if (keyboard.client) keyboard.client.backspace()
                            }
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: keyboard.spacing

                        KeyboardKey {
                            objectName: "keyboardSymbols"
                            width: keyboard.keyWidth * 1.5
                            label: keyboard.symbols ? "ABC" : "?123"
                            onTapped: keyboard.symbols = !keyboard.symbols
                        }
                        KeyboardKey {
                            objectName: "keyboardSpace"
                            width: keyboard.keyWidth * 6 + keyboard.spacing * 5
                            label: ""
                            onTapped: keyboard.type(" ")
                        }
                        KeyboardKey {
                            objectName: "keyboardEnter"
                            width: keyboard.keyWidth * 2 + keyboard.spacing
                            label: qsTr("ENTER")
                            lit: true
                            onTapped: if (keyboard.client) keyboard.client.enter()
                        }
                        KeyboardKey {
                            objectName: "keyboardHide"
                            width: keyboard.keyWidth * 1.5
                            label: "\u2328\u25be"
                            onTapped: if (keyboard.client) keyboard.client.closeKeyboard()
                        }
                    }
                }
            }
        }
    }
}
