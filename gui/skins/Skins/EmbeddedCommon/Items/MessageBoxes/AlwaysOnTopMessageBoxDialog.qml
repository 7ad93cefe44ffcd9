import QtQuick 2.12

// The message boxes that the library, the drives, the decks, the network and the player's own
// hardware ask for, over the whole screen while one is open; each opens on its own trigger and
// closes at its buttons. The main view shows blurred under them.
MainLayerBlur {
    id: host

    open: improper.open || readOnly.open || corruption.open || incompatible.open || unsupported.open
          || fileLoadError.open || qualityMismatch.open || devicesMissing.open || lowBattery.open
          || newerVersion.open || upgrading.open || exportImport.open || exportImportProgress.open
          || layerBOff.open || jobError.open || libraryBackupFailure.open

    ImproperDeviceEjectMessageBox { id: improper; anchors.centerIn: parent }
    CurrentDeviceIsReadOnlyMessageBox { id: readOnly; anchors.centerIn: parent }
    DeviceCorruptionMessageBox { id: corruption; anchors.centerIn: parent }
    IncompatibleDatabaseMessageBox { id: incompatible; anchors.centerIn: parent }
    UnsupportedStorageDeviceDetectedMessageBox { id: unsupported; anchors.centerIn: parent }
    FileLoadErrorMessageBox { id: fileLoadError; anchors.centerIn: parent }
    StreamingQualityMismatch { id: qualityMismatch; anchors.centerIn: parent }
    MidiDevicesMissingDialog { id: devicesMissing; anchors.centerIn: parent }
    LowBatteryWarningMessageBox { id: lowBattery; anchors.centerIn: parent }
    NewerVersionInformationDialog { id: newerVersion; anchors.centerIn: parent }
    LayerBDisableDialog { id: layerBOff; anchors.centerIn: parent }
    RekordBoxImportDialog { id: exportImport; anchors.centerIn: parent }
    // A running job's progress stays over the questions asked meanwhile.
    RekordBoxImportProgressDialog { id: exportImportProgress; anchors.centerIn: parent }
    UpgradingMediaSourceDialog { id: upgrading; anchors.centerIn: parent }

    // Work the player did in the background and could not finish (an import, a list's order,
    // a track's tags) says so, in the words the job left for the DJ: {"title", "message"}.
    MessageBoxDialog {
        id: jobError

        readonly property var jobs: Tessel.jobController !== undefined ? Tessel.jobController : null

        function textOf(bytes) {
            if (typeof bytes === "string")
                return bytes
            var view = new Uint8Array(bytes)
            var text = ""
            for (var i = 0; i < view.length; ++i)
                text += String.fromCharCode(view[i])
            try {
                return decodeURIComponent(escape(text))
            } catch (notUtf8) {
                return text
            }
        }

        objectName: "jobErrorMessageBox"
        anchors.centerIn: parent
        warning: true
        Connections {
            target: jobError.jobs
            ignoreUnknownSignals: true
            function onJobErrorChanged() {
                var failure
                try {
                    failure = JSON.parse(jobError.textOf(jobError.jobs.jobError))
                } catch (notJson) {
                    return
                }
                if (!failure || !failure[JobErrorKeyTitle])
                    return
                jobError.title = failure[JobErrorKeyTitle]
                jobError.message = failure[JobErrorKeyMessage] !== undefined ? failure[JobErrorKeyMessage] : ""
                jobError.open = true
            }
        }
    }

    // A backup or restore of the library that failed: which of the two, and what went wrong.
    MessageBoxDialog {
        id: libraryBackupFailure

        objectName: "libraryBackupMessageBox"
        anchors.centerIn: parent
        warning: true
        Connections {
            target: typeof libraryBackupManager !== "undefined" ? libraryBackupManager : null
            ignoreUnknownSignals: true
            function onBackupProgressFailed(progressName, failedMsg) {
                libraryBackupFailure.title = progressName
                libraryBackupFailure.message = failedMsg
                libraryBackupFailure.open = true
            }
        }
    }
}
