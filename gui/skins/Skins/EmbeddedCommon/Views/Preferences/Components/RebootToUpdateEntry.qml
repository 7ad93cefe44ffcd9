import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../../Common/StateNodes" as State

// The software update, from the About page: what the update checker found, and a restart that
// installs a found update on the player's way down.
Entry {
    id: entry

    readonly property string base: "/GUI/AutoUpdate/"
    readonly property bool checkerThere: installedVersion.available
    readonly property bool updateReady: updateAvailable.on && latestVersion.text.length > 0

    State.QmlStateNode { id: installedVersion; path: entry.base + "VersionString" }
    State.QmlStateNode { id: updateAvailable; path: entry.base + "UpdateAvailable" }
    State.QmlStateNode { id: latestVersion; path: entry.base + "LatestVersion" }

    title: qsTr("Software update")
    detail: !entry.checkerThere ? qsTr("Updates are not checked on this player")
            : entry.updateReady ? qsTr("Version %1 is ready to install").arg(latestVersion.text)
            : qsTr("The player's software is up to date")

    EntryButton {
        objectName: entry.objectName + "Button"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: qsTr("REBOOT TO UPDATE")
        enabled: entry.updateReady
        onClicked: Tessel.quit(QuitReasons.UpdateFromFile)
    }
}
