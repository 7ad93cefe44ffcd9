import QtQuick 2.12

// A track's cover from the library's album art, or a note on the panel colour for a track
// without a picture (the model names a placeholder then, which the skin draws itself).
Rectangle {
    id: art

    // The row's "albumArt" role: an "image://tessel/..." address, or a placeholder's.
    property var value
    readonly property string source: value !== undefined && value !== null ? String(value) : ""
    readonly property bool hasPicture: source.indexOf("image://") === 0
    readonly property bool shown: hasPicture && picture.status === Image.Ready

    color: "#3a3a3a"
    radius: 4
    clip: true

    Text {
        anchors.centerIn: parent
        visible: !art.shown
        color: "#a0a0a0"
        font.pixelSize: Math.max(12, art.height * 0.45)
        text: "\u266A"
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: art.shown
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize { width: Math.max(1, art.width); height: Math.max(1, art.height) }
        source: art.hasPicture ? art.source : ""
    }
}
