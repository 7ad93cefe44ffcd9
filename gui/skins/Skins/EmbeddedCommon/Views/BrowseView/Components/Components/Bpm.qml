import QtQuick 2.12

// A row's tempo, a whole number; a dash while the track has none (not analysed, no tag).
Text {
    // The row's "bpm" role.
    property var value
    readonly property string bpm: value !== undefined && value !== null ? String(value) : ""

    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 20
    color: "#ffffff"
    opacity: bpm.length > 0 ? 1.0 : 0.4
    text: bpm.length > 0 ? bpm : "\u2013"
}
