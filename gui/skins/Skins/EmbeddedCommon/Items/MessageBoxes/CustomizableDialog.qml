import QtQuick 2.12
import "../.."
import ".." as Items
import "../Base" as Base

// A message box with the buttons its owner gives: the heading, the message, whatever the
// owner puts under it, and a row of buttons. A button is {name, text}, optionally lit (drawn
// in the box's accent colour) and with an objectName (else the box's objectName followed by
// the name). It reports the button tapped and closes, unless its owner keeps it open.
Base.DialogBase {
    id: box

    property bool open: false
    property alias message: body.text
    property alias messageObjectName: body.objectName
    property var buttons: []
    property bool closesOnButton: true
    default property alias extraContent: extra.data

    signal buttonClicked(string name)

    Identifiers { id: ids }

    visible: open
    width: 640
    height: Math.max(260, headerHeight + padding + column.height + 24 + buttonRow.height + padding)

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 16
        Text {
            id: body
            width: parent.width
            wrapMode: Text.Wrap
            color: ids.dimText
            font.pixelSize: 22
            visible: text.length > 0
        }
        Item {
            id: extra
            width: parent.width
            height: childrenRect.height
        }
    }
    Row {
        id: buttonRow
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        spacing: 24
        Repeater {
            model: box.buttons
            delegate: Items.Button {
                objectName: modelData.objectName !== undefined ? modelData.objectName
                            : (box.objectName.length > 0 ? box.objectName + modelData.name : "")
                text: modelData.text
                lit: modelData.lit === true
                litColor: box.warning ? ids.warning : ids.selection
                litTextColor: ids.text
                width: Math.max(160, labelWidth.advanceWidth + 40)
                TextMetrics {
                    id: labelWidth
                    font.pixelSize: 22
                    font.bold: true
                    text: modelData.text
                }
                onClicked: {
                    if (box.closesOnButton)
                        box.open = false
                    box.buttonClicked(modelData.name)
                }
            }
        }
    }
}
