import QtQuick 2.12
import Tessel 1.0
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// The drive a recording goes to: the player's writable local drives as the devices controller
// lists them ("NO DEVICE" first, which stands for none chosen), the chosen one marked. Empty,
// with a word why, while no drive can take a recording.
Rectangle {
    id: view

    readonly property string listPath: "/Client/Librarian/DevicesController/RecordingDevices"
    // The drives alone: entry 0 is the "no drive" choice.
    readonly property var drives: recordingDevices.entries.length > 1 ? recordingDevices.entries.slice(1) : []
    readonly property var recording: Tessel.recordingViewController !== undefined ? Tessel.recordingViewController : null

    signal closeRequested()
    signal driveChosen(string path)

    objectName: "driveSelect"
    width: 640
    height: 480
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    Identifiers { id: ids }
    State.QmlStateNode { id: recordingDevices; path: view.listPath }

    readonly property var devices: Tessel.librarianController ? Tessel.librarianController.devicesController : null

    // A drive's name as the library shows it ("Internal Storage", the stick's label), else as
    // its mount point ends.
    function driveName(path) {
        for (var i = 0; i < knownDrives.count; ++i) {
            var drive = knownDrives.itemAt(i)
            if (drive && drive.path === String(path) && drive.name.length > 0)
                return drive.name
        }
        var parts = String(path).split("/").filter(function(part) { return part.length > 0 })
        return parts.length > 0 ? parts[parts.length - 1] : String(path)
    }
    Repeater {
        id: knownDrives
        model: view.devices ? view.devices.deviceModel : null
        delegate: Item {
            readonly property string path: model.path !== undefined ? String(model.path) : ""
            readonly property string name: model.shortName !== undefined ? String(model.shortName) : ""
            visible: false
        }
    }

    MouseArea { anchors.fill: parent }

    Text {
        id: header
        anchors { left: parent.left; top: parent.top; margins: 20 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Record to")
    }
    Text {
        objectName: "closeDriveSelect"
        anchors { right: parent.right; top: parent.top; margins: 16 }
        color: ids.dimText
        font.pixelSize: 28
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: {
                // The recording view decides whether its back closes it.
                if (view.recording)
                    view.recording.processEvent(RecordingViewStateController.Back)
                view.closeRequested()
            }
        }
    }

    ListView {
        id: list
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 20 }
        clip: true
        spacing: 8
        model: view.drives
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            readonly property bool chosen: recordingDevices.index === index + 1
            readonly property string path: modelData
            readonly property string text: view.driveName(path)
            objectName: "recordingDrive" + index
            width: list.width
            height: 72
            radius: 4
            color: chosen ? ids.selection : ids.background
            Text {
                anchors { left: parent.left; right: parent.right; margins: 20; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: parent.chosen ? ids.background : ids.text
                font.pixelSize: 24
                text: parent.text
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    recordingDevices.select(index + 1)
                    view.driveChosen(parent.path)
                }
            }
        }
    }
    Text {
        objectName: "noRecordingDrive"
        anchors { left: list.left; right: list.right; verticalCenter: list.verticalCenter }
        visible: list.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 24
        text: qsTr("No drive to record to: connect a USB drive or an SD card")
    }
}
