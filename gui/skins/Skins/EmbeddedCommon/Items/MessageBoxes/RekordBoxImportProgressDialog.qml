import QtQuick 2.12

// The import of another DJ program's library export runs: how far it is, what it does now and
// on which drive; CANCEL stops it (what was imported so far stays).
ProgressDialog {
    id: box

    readonly property var librarian: Tessel.librarianController
    readonly property var importer: librarian ? librarian.rekordBoxImportJobController : null

    objectName: "deviceExportImportProgressDialog"
    title: qsTr("Importing another DJ program's library")
    message: importer && importer.currentlyProcessedDeviceName.length > 0
             ? qsTr("From %1").arg(importer.currentlyProcessedDeviceName) : ""
    progress: importer ? importer.progress : -1
    detail: importer ? importer.progressMessage : ""
    closesOnButton: false
    buttons: [{ name: "Cancel", text: qsTr("CANCEL") }]
    onButtonClicked: if (importer) importer.abortRunningJob()

    Connections {
        target: box.importer
        ignoreUnknownSignals: true
        function onJobStateChanged(running, devicePath) {
            box.open = running
        }
        function onFinished(devicePath) {
            box.open = false
        }
    }
}
