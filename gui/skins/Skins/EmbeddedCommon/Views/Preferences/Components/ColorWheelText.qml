import QtQuick 2.12
import "../../.."

// A colour as a swatch and its "#rrggbb" text.
Row {
    id: colourText

    property color color: "white"

    Identifiers { id: ids }

    spacing: 12

    Rectangle {
        width: 48
        height: 48
        radius: 6
        color: colourText.color
        border.color: ids.dimText
    }
    Text {
        objectName: colourText.objectName + "Value"
        anchors.verticalCenter: parent.verticalCenter
        color: ids.text
        font.pixelSize: 24
        font.bold: true
        font.family: "monospace"
        text: colourText.color.toString().toUpperCase()
    }
}
