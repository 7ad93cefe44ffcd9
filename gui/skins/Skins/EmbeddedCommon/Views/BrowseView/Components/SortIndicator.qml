import QtQuick 2.12
import "../../.."

// A column header of the track list: a tap sorts the list by its column, ascending; a tap on
// the column the arrow marks turns the order round. The arrow shows the order of the rows
// shown, so a list in no order of a column (a playlist's own, or none) starts ascending.
Item {
    id: header

    // The collection model's role name ("song", "artist", "bpm", ...).
    property string role
    property alias text: label.text
    property var controller: null
    // The sorting of the rows shown.
    property string sortRole
    property bool descending: false
    readonly property bool current: sortRole === role

    Identifiers { id: ids }

    height: 40
    width: label.implicitWidth + arrow.implicitWidth + 24

    Text {
        id: label
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        color: header.current ? ids.selection : ids.dimText
        font.pixelSize: 18
        font.bold: true
    }
    Text {
        id: arrow
        anchors { left: label.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
        visible: header.current
        color: ids.selection
        font.pixelSize: 16
        text: header.descending ? "\u25BC" : "\u25B2"
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -8
        onClicked: {
            if (!header.controller)
                return
            header.controller.sortColumn(header.role,
                                         header.current && !header.descending ? Qt.DescendingOrder
                                                                              : Qt.AscendingOrder,
                                         false)
        }
    }
}
