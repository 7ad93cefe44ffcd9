import QtQuick 2.12
import "../../.."

// The title over a group of preferences.
Item {
    id: headline

    property string text

    Identifiers { id: ids }

    height: 56

    Text {
        anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 8 }
        color: ids.selection
        font.pixelSize: 20
        font.bold: true
        font.capitalization: Font.AllUppercase
        text: headline.text
    }
}
