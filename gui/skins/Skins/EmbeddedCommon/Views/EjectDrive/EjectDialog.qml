import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// An ejection under way: the drive's name, what still holds it, and the DJ's way out: force
// the ejection (the decks, the analysis and the jobs on the drive are stopped) or cancel it.
// A failed unmount says so until it is cancelled.
Rectangle {
    id: dialog

    readonly property string node: "/Client/Librarian/DevicesController/"
    readonly property int blockers: blocker.unnormalized

    Identifiers { id: ids }
    State.QmlStateNode { id: inProgress; path: dialog.node + "EjectionInProgress" }
    State.QmlStateNode { id: name; path: dialog.node + "NameOfDeviceBeingEjected" }
    State.QmlStateNode { id: blocker; path: dialog.node + "EjectionBlocker" }
    State.QmlStateNode { id: force; path: dialog.node + "ForceEjection" }
    State.QmlStateNode { id: failed; path: dialog.node + "EjectionFailed" }
    State.QmlStateNode { id: cancel; path: dialog.node + "CancelEjection" }

    function reasons() {
        var texts = []
        if (blockers & 1)
            texts.push(qsTr("A track of the drive is loaded."))
        if (blockers & 2)
            texts.push(qsTr("The drive is being written."))
        if (blockers & 4)
            texts.push(qsTr("Tracks of the drive are being analysed."))
        if (blockers & 8)
            texts.push(qsTr("A recording goes to the drive."))
        return texts.join("\n")
    }

    objectName: "ejectDialog"
    visible: inProgress.on || failed.on
    radius: 8
    color: ids.panel
    border.color: failed.on ? ids.warning : ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        id: title
        objectName: "ejectDialogTitle"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        wrapMode: Text.Wrap
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: failed.on ? qsTr("%1 could not be ejected").arg(name.text)
                        : qsTr("Ejecting %1").arg(name.text)
    }
    Text {
        objectName: "ejectDialogReasons"
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24 }
        wrapMode: Text.Wrap
        color: ids.dimText
        font.pixelSize: 22
        text: failed.on ? qsTr("The drive is still in use. Cancel, then try again.")
                        : (dialog.blockers !== 0 ? dialog.reasons() : qsTr("Please wait\u2026"))
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 28 }
        spacing: 24
        Items.Button {
            objectName: "cancelEjection"
            text: qsTr("CANCEL")
            onClicked: cancel.trigger()
        }
        Items.Button {
            objectName: "forceEjection"
            visible: !failed.on && dialog.blockers !== 0
            text: qsTr("FORCE")
            lit: force.on
            litColor: ids.warning
            litTextColor: ids.text
            onClicked: force.set(true)
        }
    }
}
