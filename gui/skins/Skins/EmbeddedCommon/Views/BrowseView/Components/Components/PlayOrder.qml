import QtQuick 2.12

// A list row's place in its playlist (or crate) order; nothing in a list without one.
Text {
    // The row's "playOrder" role.
    property var value
    readonly property string order: value !== undefined && value !== null ? String(value) : ""

    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 18
    color: "#a0a0a0"
    text: order
}
