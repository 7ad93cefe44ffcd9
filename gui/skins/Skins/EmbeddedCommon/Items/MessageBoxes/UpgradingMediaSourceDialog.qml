import QtQuick 2.12

// A drive's library is being upgraded to this player's database version: the drive must stay
// in until it is done. It closes when the library reports the upgrade finished.
SpinnerDialog {
    id: box

    readonly property var librarian: Tessel.librarianController
    readonly property var devices: librarian ? librarian.devicesController : null
    property string drivePath: ""

    function driveName(path) {
        var parts = path.split("/").filter(function (part) { return part.length > 0 })
        return parts.length > 0 ? parts[parts.length - 1] : path
    }

    objectName: "upgradingMediaSourceDialog"
    messageObjectName: "upgradingMediaSourceText"
    title: qsTr("Upgrading the drive's library")
    message: qsTr("The library on %1 is being upgraded. Do not remove the drive until this is done.").arg(box.driveName(box.drivePath))

    Connections {
        target: box.librarian
        ignoreUnknownSignals: true
        function onMigrationStarted(path) {
            box.drivePath = path
            box.open = true
        }
        function onMigrationFinished(path, migrated) {
            if (path === box.drivePath)
                box.open = false
        }
    }
}
