import QtQuick 2.12

// A row's title: the track's song name; a track without one shows its file name, dimmed.
Text {
    id: song

    // The row's "song" and "filename" roles.
    property var value
    property var fileName
    readonly property string title: value !== undefined && value !== null ? String(value) : ""

    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 22
    color: "#ffffff"
    opacity: title.length > 0 ? 1.0 : 0.7
    text: title.length > 0 ? title : (fileName !== undefined && fileName !== null ? String(fileName) : "")
}
