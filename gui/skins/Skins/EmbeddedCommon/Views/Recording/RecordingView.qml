import QtQuick 2.12
import Tessel 1.0
import "../.."
import "../../Items" as Items
import "../../Items/Base" as Base
import "../../Items/EmbeddedTextInput"
import "../DriveSelect" as Drives
import "../../../Common/StateNodes" as State

// The mix recording, over the dimmed screen: the drive it goes to, then start, pause and stop
// with the time recorded, and at the end the choice of keeping it (under a name the DJ may
// change) or deleting it. The page is the recording controller's state; every button is an
// event for it, and the controller decides what comes next. While a streamed track is on a
// deck, recording is not permitted and the page says why.
Base.OverlayBase {
    id: view

    readonly property var controller: Tessel.recordingViewController !== undefined ? Tessel.recordingViewController : null
    readonly property int page: controller ? controller.state : RecordingViewStateController.DriveSelect
    readonly property bool busy: controller ? controller.isProcessingEvent : false
    readonly property bool blocked: blockedByStreaming.on || page === RecordingViewStateController.Blocked
    readonly property string recorder: "/Engine/Mixer/Recorder/"
    // The name the recording was kept under, for the result page (the recorder forgets it).
    property string savedName: ""
    property string resultText: ""

    signal closeRequested()

    objectName: "recordingView"

    function send(event) {
        if (view.controller)
            view.controller.processEvent(event)
    }

    State.QmlStateNode { id: recordingDevices; path: "/Client/Librarian/DevicesController/RecordingDevices" }
    State.QmlStateNode { id: recordTime; path: view.recorder + "RecordTime" }
    State.QmlStateNode { id: fileName; path: view.recorder + "FileName" }
    State.QmlStateNode { id: blockedByStreaming; path: view.recorder + "BlockedByStreaming" }
    State.QmlStateNode { id: blockSentence; path: view.recorder + "DecksBlockedByStreaming" }
    Identifiers { id: ids }

    // Each opening starts from the drive: with a single one it is taken at once.
    onOpenChanged: if (open) send(RecordingViewStateController.Open)
    onOutsideTapped: send(RecordingViewStateController.Back)
    Connections {
        target: view.controller
        ignoreUnknownSignals: true
        function onBackShouldClose() {
            view.closeRequested()
        }
        function onStateChanged() {
            if (view.controller.state === RecordingViewStateController.Result)
                view.resultText = view.controller.errorMessage()
        }
    }

    Drives.DriveSelect {
        id: drives
        anchors.centerIn: parent
        visible: view.page === RecordingViewStateController.DriveSelect && !view.blocked
        // The recorder reports the choice to the controller, which moves on to the next page.
        onCloseRequested: {}
    }

    Base.DialogBase {
        id: panel
        objectName: "recordingPanel"
        anchors.centerIn: parent
        width: 720
        height: 420
        visible: !drives.visible
        title: qsTr("Recording")
        closable: true
        closeButtonName: "closeRecordingView"
        onCloseRequested: view.send(RecordingViewStateController.Back)

        // The drive and the file, on every page but the block's.
        Text {
            id: where
            objectName: "recordingTarget"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            visible: !view.blocked
            elide: Text.ElideMiddle
            color: ids.dimText
            font.pixelSize: 20
            text: recordingDevices.index > 0 ? qsTr("To %1").arg(drives.driveName(recordingDevices.text)) : ""
        }

        // Blocked: the recorder's own sentence.
        Text {
            objectName: "recordingBlocked"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            visible: view.blocked
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: ids.warning
            font.pixelSize: 24
            text: blockSentence.text.length > 0 ? blockSentence.text
                                                : qsTr("Recording is not permitted while a streamed track is loaded.")
        }

        // Ready, recording, paused and stopped: the time recorded.
        Column {
            anchors { left: parent.left; right: parent.right; top: where.bottom; topMargin: 24 }
            spacing: 12
            visible: !view.blocked && view.page >= RecordingViewStateController.Ready
                     && view.page <= RecordingViewStateController.Stopped
            Text {
                objectName: "recordingTime"
                anchors.horizontalCenter: parent.horizontalCenter
                color: view.page === RecordingViewStateController.Recording ? ids.warning : ids.text
                font.pixelSize: 64
                font.bold: true
                text: recordTime.text.length > 0 ? recordTime.text : "00:00:00"
            }
            Text {
                objectName: "recordingStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                color: ids.dimText
                font.pixelSize: 22
                text: view.page === RecordingViewStateController.Ready ? qsTr("Ready to record the mix")
                      : view.page === RecordingViewStateController.Recording ? qsTr("Recording %1").arg(fileName.text)
                      : view.page === RecordingViewStateController.Paused ? qsTr("Paused: %1").arg(fileName.text)
                      : qsTr("Stopped: keep the recording or delete it")
            }
        }

        // The prompt for the name the recording is kept under.
        EmbeddedTextInput {
            id: nameField
            anchors { left: parent.left; right: parent.right; top: where.bottom; topMargin: 32 }
            visible: !view.blocked && view.page === RecordingViewStateController.FilenamePrompt
            inputName: "recordingFileName"
            onAccepted: okButton.clicked()
        }
        Text {
            objectName: "recordingPrompt"
            anchors { left: parent.left; right: parent.right; top: where.bottom; topMargin: 32 }
            visible: !view.blocked && view.page === RecordingViewStateController.ClearPrompt
            wrapMode: Text.WordWrap
            color: ids.text
            font.pixelSize: 24
            text: qsTr("Delete %1 from the drive?").arg(fileName.text)
        }
        Text {
            objectName: "recordingResult"
            anchors { left: parent.left; right: parent.right; top: where.bottom; topMargin: 32 }
            visible: !view.blocked && view.page === RecordingViewStateController.Result
            wrapMode: Text.WordWrap
            color: view.resultText.length > 0 ? ids.warning : ids.text
            font.pixelSize: 24
            text: view.resultText.length > 0 ? view.resultText
                  : view.savedName.length > 0 ? qsTr("The recording %1 is kept in the Sessions folder of the drive.").arg(view.savedName)
                  : qsTr("The recording has ended.")
        }

        Row {
            anchors { right: parent.right; bottom: parent.bottom }
            spacing: 16
            enabled: !view.busy
            Items.Button {
                objectName: "recordingChangeDrive"
                text: qsTr("DRIVE")
                visible: !view.blocked && view.page === RecordingViewStateController.Ready
                         && recordingDevices.entries.length > 2
                onClicked: view.send(RecordingViewStateController.Open)
            }
            Items.Button {
                objectName: "recordingStart"
                text: qsTr("START")
                lit: true
                litColor: ids.warning
                visible: !view.blocked && view.page === RecordingViewStateController.Ready
                onClicked: view.send(RecordingViewStateController.Start)
            }
            Items.Button {
                objectName: "recordingPause"
                text: qsTr("PAUSE")
                visible: !view.blocked && view.page === RecordingViewStateController.Recording
                onClicked: view.send(RecordingViewStateController.Pause)
            }
            Items.Button {
                objectName: "recordingResume"
                text: qsTr("RESUME")
                visible: !view.blocked && view.page === RecordingViewStateController.Paused
                onClicked: view.send(RecordingViewStateController.Resume)
            }
            Items.Button {
                objectName: "recordingStop"
                text: qsTr("STOP")
                visible: !view.blocked && (view.page === RecordingViewStateController.Recording
                                           || view.page === RecordingViewStateController.Paused)
                onClicked: view.send(RecordingViewStateController.Stop)
            }
            Items.Button {
                objectName: "recordingClear"
                text: qsTr("DELETE")
                visible: !view.blocked && view.page === RecordingViewStateController.Stopped
                onClicked: {
                    view.savedName = ""
                    view.send(RecordingViewStateController.Clear)
                }
            }
            Items.Button {
                objectName: "recordingSave"
                text: qsTr("KEEP")
                lit: true
                litColor: ids.selection
                visible: !view.blocked && view.page === RecordingViewStateController.Stopped
                onClicked: {
                    nameField.text = fileName.text
                    view.send(RecordingViewStateController.Save)
                }
            }
            Items.Button {
                objectName: "recordingCancel"
                text: qsTr("CANCEL")
                visible: !view.blocked && (view.page === RecordingViewStateController.FilenamePrompt
                                           || view.page === RecordingViewStateController.ClearPrompt)
                onClicked: {
                    nameField.closeKeyboard()
                    view.send(RecordingViewStateController.Cancel)
                }
            }
            Items.Button {
                id: okButton
                objectName: "recordingOk"
                text: qsTr("OK")
                lit: true
                litColor: ids.selection
                visible: !view.blocked && (view.page === RecordingViewStateController.FilenamePrompt
                                           || view.page === RecordingViewStateController.ClearPrompt
                                           || view.page === RecordingViewStateController.Result)
                onClicked: {
                    if (view.page === RecordingViewStateController.FilenamePrompt) {
                        // The recorder keeps the recording under the name in its "FileName".
                        var name = nameField.text.trim()
                        if (name.length === 0)
                            name = fileName.text
                        fileName.stateProperty.translator.string = name
                        view.savedName = name.endsWith(".wav") ? name : name + ".wav"
                        view.resultText = ""
                        nameField.closeKeyboard()
                    } else if (view.page === RecordingViewStateController.ClearPrompt) {
                        view.resultText = ""
                    }
                    view.send(RecordingViewStateController.OK)
                }
            }
            Items.Button {
                objectName: "recordingClose"
                text: qsTr("CLOSE")
                visible: view.blocked
                onClicked: view.closeRequested()
            }
        }
    }
}
