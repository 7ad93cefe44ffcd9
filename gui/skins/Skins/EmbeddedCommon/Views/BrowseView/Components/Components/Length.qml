import QtQuick 2.12

// A row's length as the library formats it ("m:ss", "h:mm:ss").
Text {
    // The row's "length" role.
    property var value
    readonly property string length: value !== undefined && value !== null ? String(value) : ""

    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 20
    color: "#a0a0a0"
    text: length
}
