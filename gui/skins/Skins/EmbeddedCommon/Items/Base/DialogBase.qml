import QtQuick 2.12
import "../.."

// The panel every dialog is drawn on: its frame, an optional title line with a close button,
// and the dialog's own items below it. Touches on the panel never reach the view under it.
// The close button is named after the dialog ("<objectName>Close") unless its owner names it.
Rectangle {
    id: dialog

    property alias title: header.title
    property bool closable: false
    property string closeButtonName: objectName.length > 0 ? objectName + "Close" : ""
    property bool warning: false
    readonly property bool hasHeader: header.title.length > 0 || closable
    readonly property real headerHeight: hasHeader ? header.height : 0
    property int padding: 24
    default property alias content: body.data
    readonly property alias body: body

    signal closeRequested()

    Identifiers { id: ids }

    width: 640
    height: 360
    radius: 8
    color: ids.panel
    border.color: warning ? ids.warning : ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    DialogHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: dialog.hasHeader
        closable: dialog.closable
        closeButtonName: dialog.closeButtonName
        onCloseRequested: dialog.closeRequested()
    }
    Item {
        id: body
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            bottom: parent.bottom
            topMargin: dialog.headerHeight + dialog.padding
            leftMargin: dialog.padding
            rightMargin: dialog.padding
            bottomMargin: dialog.padding
        }
    }
}
