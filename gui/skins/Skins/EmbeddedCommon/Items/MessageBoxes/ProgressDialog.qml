import QtQuick 2.12
import "../.."

// A job's progress in a box: what it does, how far it is (0 to 1; below 0 while the job
// cannot tell) and the buttons its owner gives (a cancel, mostly).
CustomizableDialog {
    id: box

    property real progress: -1
    property alias detail: detailText.text

    Identifiers { id: ids }

    Column {
        width: parent.width
        spacing: 12
        Rectangle {
            objectName: box.objectName.length > 0 ? box.objectName + "Bar" : ""
            width: parent.width
            height: 16
            radius: 8
            color: ids.background
            visible: box.progress >= 0
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, box.progress))
                height: parent.height
                radius: parent.radius
                color: ids.selection
            }
        }
        Text {
            id: detailText
            width: parent.width
            elide: Text.ElideMiddle
            color: ids.dimText
            font.pixelSize: 18
            visible: text.length > 0
        }
    }
}
