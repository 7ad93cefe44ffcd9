import QtQuick 2.12

// A row's key, in the notation the library names keys in; empty for a track without one.
Text {
    // The row's "key" role.
    property var value
    readonly property string key: value !== undefined && value !== null ? String(value) : ""

    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    font.pixelSize: 20
    color: "#ffffff"
    text: key
}
