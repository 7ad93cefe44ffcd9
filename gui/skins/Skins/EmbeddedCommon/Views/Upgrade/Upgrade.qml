import QtQuick 2.12
import Tessel 1.0
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// The player's software update: the version installed, what the update checker found (on a
// drive's version file or the update server), and the choice to update now, later or never
// for this version. Updating quits the player, which installs the update on its way out. With
// no checker (it is left out while the player runs its tests) or nothing found, it says so.
Rectangle {
    id: view

    readonly property string base: "/GUI/AutoUpdate/"
    readonly property bool checkerThere: installed.available
    readonly property bool updateAvailable: available.on && latest.text.length > 0

    signal closeRequested()

    objectName: "upgradeView"
    width: 640
    height: 400
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    Identifiers { id: ids }
    State.QmlStateNode { id: installed; path: view.base + "VersionString" }
    State.QmlStateNode { id: latest; path: view.base + "LatestVersion" }
    State.QmlStateNode { id: available; path: view.base + "UpdateAvailable" }
    State.QmlStateNode { id: checking; path: view.base + "CheckingUpdateServer" }
    State.QmlStateNode { id: lastError; path: view.base + "LastError" }
    State.QmlStateNode { id: checkNow; path: view.base + "CheckForUpdates" }
    State.QmlStateNode { id: skip; path: view.base + "SkipUpdate" }

    function status() {
        if (!view.checkerThere)
            return qsTr("Updates are not checked on this player")
        if (checking.on)
            return qsTr("Looking for an update\u2026")
        if (view.updateAvailable)
            return qsTr("Version %1 is ready to install").arg(latest.text)
        if (lastError.text.length > 0)
            return qsTr("No update found: %1").arg(lastError.text)
        return qsTr("The player's software is up to date")
    }

    MouseArea { anchors.fill: parent }

    Text {
        id: header
        anchors { left: parent.left; top: parent.top; margins: 20 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Software update")
    }
    Text {
        objectName: "closeUpgrade"
        anchors { right: parent.right; top: parent.top; margins: 16 }
        color: ids.dimText
        font.pixelSize: 28
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: view.closeRequested()
        }
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 20; topMargin: 28 }
        spacing: 16
        Text {
            objectName: "upgradeInstalledVersion"
            color: ids.dimText
            font.pixelSize: 20
            text: qsTr("Installed: %1").arg(installed.text.length > 0 ? installed.text : "--")
        }
        Text {
            objectName: "upgradeStatus"
            width: parent.width
            wrapMode: Text.WordWrap
            color: view.updateAvailable ? ids.text : ids.dimText
            font.pixelSize: 24
            text: view.status()
        }
    }

    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 16
        Items.TextButton {
            objectName: "upgradeCheck"
            visible: !view.updateAvailable
            fontSize: 20
            text: qsTr("CHECK")
            enabled: checkNow.available && !checking.on
            onClicked: checkNow.trigger()
        }
        Items.TextButton {
            objectName: "upgradeSkip"
            visible: view.updateAvailable
            fontSize: 20
            text: qsTr("SKIP VERSION")
            width: 200
            enabled: skip.available
            onClicked: {
                skip.translator.string = latest.text
                view.closeRequested()
            }
        }
        Items.TextButton {
            objectName: "upgradeLater"
            visible: view.updateAvailable
            fontSize: 20
            text: qsTr("LATER")
            onClicked: view.closeRequested()
        }
        Items.Button {
            objectName: "upgradeInstall"
            visible: view.updateAvailable
            fontSize: 20
            text: qsTr("UPDATE")
            lit: true
            litColor: ids.selection
            onClicked: Tessel.quit(QuitReasons.UpdateFromFile)
        }
    }
}
