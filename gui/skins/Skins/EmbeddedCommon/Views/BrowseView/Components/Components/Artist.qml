import QtQuick 2.12

// A row's artist.
Text {
    // The row's "artist" role.
    property var value
    readonly property string artist: value !== undefined && value !== null ? String(value) : ""

    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 20
    color: "#a0a0a0"
    text: artist
}
