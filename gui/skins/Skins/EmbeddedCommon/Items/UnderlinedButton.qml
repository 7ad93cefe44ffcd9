import QtQuick 2.12
import ".."

// A word that is a button, underlined while it is the chosen one: the tabs of a small page.
Item {
    id: button

    property alias text: label.text
    property bool selected: false
    property int fontSize: 22

    signal clicked()

    Identifiers { id: ids }

    width: label.implicitWidth + 32
    height: 56

    Text {
        id: label
        anchors.centerIn: parent
        color: button.selected ? ids.text : (area.pressed ? ids.text : ids.dimText)
        font.pixelSize: button.fontSize
        // Bold either way: the tabs keep their places when the choice moves.
        font.bold: true
    }
    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 6 }
        width: label.width
        height: 3
        radius: 1
        color: ids.selection
        visible: button.selected
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
