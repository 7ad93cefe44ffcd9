import QtQuick 2.12
import "../../.."
import "../../../Items" as Items

// The button of a preference row: an action, not a choice.
Items.Button {
    height: 56
    width: Math.max(140, implicitLabel.implicitWidth + 40)
    fontSize: 20
    Text { id: implicitLabel; visible: false; font.pixelSize: 20; font.bold: true; text: parent.text }
}
