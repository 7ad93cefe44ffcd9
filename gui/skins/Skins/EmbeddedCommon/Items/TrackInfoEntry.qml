import QtQuick 2.12
import ".."

// One line of what is known of something: its name on the left, the value beside it. A value
// the library does not have leaves the line out.
Item {
    id: entry

    property alias label: name.text
    property string value: ""
    property real labelWidth: width * 0.35

    Identifiers { id: ids }

    visible: value.length > 0
    width: parent ? parent.width : 400
    height: visible ? Math.max(name.height, shown.height) + 12 : 0

    Text {
        id: name
        anchors { left: parent.left; top: parent.top; topMargin: 6 }
        width: entry.labelWidth
        elide: Text.ElideRight
        color: ids.dimText
        font.pixelSize: 20
    }
    Text {
        id: shown
        objectName: entry.objectName.length > 0 ? entry.objectName + "Value" : ""
        anchors { left: name.right; right: parent.right; top: parent.top; topMargin: 6; leftMargin: 12 }
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 4
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 20
        text: entry.value
    }
}
