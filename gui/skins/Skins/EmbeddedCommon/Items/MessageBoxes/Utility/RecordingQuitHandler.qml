import QtQuick 2.12
import Tessel 1.0
import "../../../../Common/StateNodes" as State
import ".."

// Stands between a quit and a running mix recording: without a recording the player quits at
// once; with one the DJ is asked first, as quitting ends the recording (the recorder saves
// what it has on the way out). Keeping on recording withdraws the quit.
Item {
    id: handler

    // The switch, or a recording the recording view started (paused ones too).
    readonly property bool recording: record.on || active.on
    property int pendingReason: QuitReasons.Poweroff

    signal quitWithdrawn()

    function requestQuit(reason) {
        if (!recording) {
            Tessel.quit(reason)
            return
        }
        pendingReason = reason
        question.open = true
    }

    width: question.width
    height: question.height

    State.QmlStateNode { id: record; path: "/Engine/Mixer/Recorder/Record" }
    State.QmlStateNode { id: active; path: "/Engine/Mixer/Recorder/Active" }
    State.QmlStateNode { id: recordTime; path: "/Engine/Mixer/Recorder/RecordTime" }

    // Put away with the box it stands on, the question goes too.
    onVisibleChanged: if (!visible) question.open = false
    // The recording stopped meanwhile: nothing is left to ask.
    onRecordingChanged: if (!recording && question.open) {
        question.open = false
        Tessel.quit(pendingReason)
    }

    CustomizableDialog {
        id: question
        objectName: "recordingQuitMessageBox"
        anchors.centerIn: parent
        warning: true
        title: qsTr("A mix is being recorded")
        message: qsTr("The recording has run for %1. Powering off ends it; what was recorded is saved on the recording drive.").arg(recordTime.text)
        buttons: [{ name: "Keep", text: qsTr("KEEP RECORDING") },
                  { name: "Quit", text: qsTr("SAVE AND POWER OFF"), lit: true }]
        onButtonClicked: {
            if (name === "Quit")
                Tessel.quit(handler.pendingReason)
            else
                handler.quitWithdrawn()
        }
    }
}
