import QtQuick 2.12
import "../../.."

// The internal library's one backup. BACK UP copies the library beside itself; RESTORE, tapped
// a second time to confirm so that a stray touch on stage does not undo a night's library,
// prepares the backup and restarts the player, which puts it in place before the library
// opens. What fails is said by the message box over the screen; a copy cut short is thrown
// away at once, so that the next tap starts afresh.
Column {
    id: backup

    // The manager the GUI publishes; none in a run without a client.
    readonly property var manager: typeof libraryBackupManager !== "undefined" ? libraryBackupManager : null
    property bool asking: false
    property bool failed: false
    // The folders are read again after each step: the folder watcher may tell later than the
    // screen is drawn.
    property int revision: 0
    readonly property bool canRestore: {
        revision
        return manager !== null && manager.canRestore
    }
    readonly property string lastBackup: {
        revision
        return manager !== null && manager.lastBackupDate ? manager.lastBackupDate : ""
    }

    // The steps run one after another while none fails; false when one did. A failed copy
    // leaves its partial folder, which would refuse every later copy of the same kind.
    function run(copy, steps) {
        failed = false
        copy()
        if (failed)
            manager.cancelDatabaseCopyingProcess()
        for (var i = 0; i < steps.length && !failed; ++i)
            steps[i]()
        revision++
        return !failed
    }
    function backUp() {
        asking = false
        run(function() { manager.backupDatabase() }, [function() { manager.backupCompleted() }])
    }
    function restore() {
        asking = false
        run(function() { manager.restoreDatabase() },
            [function() { manager.restoreCompleted() }, function() { manager.restoreConfirmed() }])
    }

    onVisibleChanged: asking = false

    Connections {
        target: backup.manager
        ignoreUnknownSignals: true
        function onBackupProgressFailed(progressName, failedMsg) { backup.failed = true }
        function onBackupDirectoryChange() { backup.revision++ }
    }

    Entry {
        objectName: backup.objectName + "Backup"
        width: parent.width
        title: qsTr("Library backup")
        detail: backup.lastBackup.length > 0 ? qsTr("Last backup: %1").arg(backup.lastBackup)
                                             : qsTr("No backup yet")
        EntryButton {
            objectName: backup.objectName + "BackupButton"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: qsTr("BACK UP")
            enabled: backup.manager !== null
            onClicked: backup.backUp()
        }
    }
    Entry {
        objectName: backup.objectName + "Restore"
        width: parent.width
        title: qsTr("Restore library")
        detail: backup.asking ? qsTr("Tap RESTORE again: the library goes back to the backup and the player restarts")
                : backup.canRestore ? qsTr("Back to the last backup; the player restarts")
                : qsTr("No backup to restore")
        Row {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            spacing: 8
            EntryButton {
                objectName: backup.objectName + "RestoreButton"
                text: qsTr("RESTORE")
                lit: backup.asking
                enabled: backup.canRestore
                onClicked: {
                    if (backup.asking)
                        backup.restore()
                    else
                        backup.asking = true
                }
            }
            EntryButton {
                objectName: backup.objectName + "RestoreCancel"
                visible: backup.asking
                text: qsTr("CANCEL")
                onClicked: backup.asking = false
            }
        }
    }
}
