import QtQuick 2.12

// A drive holds the library export of another DJ program that changed since it was last
// imported: the DJ chooses whether its tracks, playlists and cue points come into the drive's
// library now. The import itself shows in its progress dialog.
CustomizableDialog {
    id: box

    readonly property var librarian: Tessel.librarianController
    readonly property var importer: librarian ? librarian.rekordBoxImportJobController : null
    property string drivePath: ""

    function driveName(path) {
        var parts = path.split("/").filter(function (part) { return part.length > 0 })
        return parts.length > 0 ? parts[parts.length - 1] : path
    }

    objectName: "deviceExportImportDialog"
    messageObjectName: "deviceExportImportText"
    title: qsTr("Import another DJ program's library?")
    message: qsTr("%1 holds another DJ program's library export that was not imported yet, or changed since. Import its tracks, playlists and cue points into the drive's library now?").arg(box.driveName(box.drivePath))
    buttons: [{ name: "Later", text: qsTr("NOT NOW") }, { name: "Import", text: qsTr("IMPORT"), lit: true }]
    onButtonClicked: if (name === "Import" && importer) importer.start(box.drivePath)
    // The importer keeps its questions until a box is there to ask them.
    onImporterChanged: if (importer) importer.queueNotifications = false
    Component.onCompleted: if (importer) importer.queueNotifications = false

    Connections {
        target: box.importer
        ignoreUnknownSignals: true
        function onRequestChanged(devicePath) {
            box.drivePath = devicePath
            box.open = true
        }
    }
}
