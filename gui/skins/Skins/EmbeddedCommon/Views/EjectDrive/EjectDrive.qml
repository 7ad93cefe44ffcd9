import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/Items" as Common
import "../../Items/MessageBoxes/Utility" as MessageBoxUtility

// The drives that can be ejected, each with its EJECT button; the devices controller ejects
// the drive tapped and the ejection's progress shows over the list. Its owner gives the panel,
// its title and its close button.
Item {
    id: view

    // The question stands over the whole screen (the window's top item), not over this view alone.
    function screenRoot(item) {
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item
    }

    readonly property var devices: Tessel.librarianController ? Tessel.librarianController.devicesController : null
    readonly property var drives: devices ? devices.deviceModelEjectablePtr() : null
    // An ejection runs or failed: its dialog stays up, however it was started.
    readonly property bool ejecting: progress.visible

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "ejectDriveView"

    ListView {
        id: list
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: ejectAllButton.visible ? ejectAllButton.top : parent.bottom; bottomMargin: ejectAllButton.visible ? 12 : 0 }
        clip: true
        spacing: 8
        model: view.drives
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            readonly property string drivePath: model.path
            readonly property string driveName: model.shortName

            Common.ObjectId { base: "ejectableDrive"; index: model.index }
            width: list.width
            height: 72
            radius: 4
            color: ids.background

            Text {
                anchors { left: parent.left; leftMargin: 20; right: eject.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 24
                text: parent.driveName
            }
            Items.Button {
                id: eject
                objectName: "ejectDrive" + index
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                height: 56
                fontSize: 20
                text: qsTr("EJECT")
                enabled: view.devices !== null
                onClicked: view.devices.ejectDevice(parent.drivePath)
            }
        }
    }
    Text {
        objectName: "noEjectableDrive"
        anchors.centerIn: list
        visible: list.count === 0
        color: ids.dimText
        font.pixelSize: 24
        text: qsTr("No drive to eject")
    }

    // With more than one drive, all of them at once, after a question.
    Items.Button {
        id: ejectAllButton
        objectName: "ejectAllDrives"
        anchors { right: parent.right; bottom: parent.bottom }
        height: 56
        fontSize: 20
        text: qsTr("EJECT ALL")
        visible: list.count > 1 && view.devices !== null
        onClicked: ejectAll.open = true
    }
    MessageBoxUtility.EjectAllDrivesOverlay {
        id: ejectAll
        parent: view.screenRoot(view)
        anchors.fill: parent
        driveCount: list.count
    }

    EjectDialog {
        id: progress
        anchors.fill: parent
    }
}
