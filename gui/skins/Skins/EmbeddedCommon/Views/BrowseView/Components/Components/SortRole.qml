import QtQuick 2.12

// The value of the column the list is sorted by, when the row shows that column nowhere else
// (album, genre, year, ...): the order of the rows can be read from the rows.
Item {
    id: sortRole

    // The role the rows are ordered by, and its value in this row.
    property string role
    property var value
    property color color: "#a0a0a0"
    readonly property string shown: value !== undefined && value !== null ? String(value) : ""

    visible: role.length > 0
    implicitWidth: role === "rating" ? stars.implicitWidth : label.implicitWidth

    Text {
        id: label
        anchors.fill: parent
        visible: sortRole.role !== "rating"
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: sortRole.color
        font.pixelSize: 18
        text: sortRole.shown
    }
    Rating {
        id: stars
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        visible: sortRole.role === "rating"
        color: sortRole.color
        value: sortRole.value
    }
}
