import QtQuick 2.12
import "../../../Common/StateNodes" as State
import "../../Views/Upgrade" as Upgrade

// A newer software found by the update checker (a drive's version file, or the update server)
// is offered at once over the screen, unless the DJ skipped that version; each new version
// opens it again. A tap beside it or its close button puts it away.
MainLayerBlur {
    id: layer

    // The version on offer, empty while none is.
    readonly property string offered: updateAvailable.on && !updateSkipped.on ? latestVersion.text : ""

    objectName: "firmwareUpdateAvailableMessageBox"
    onOfferedChanged: if (offered.length > 0) open = true
    onOutsideTapped: open = false

    State.QmlStateNode { id: updateAvailable; path: "/GUI/AutoUpdate/UpdateAvailable" }
    State.QmlStateNode { id: updateSkipped; path: "/GUI/AutoUpdate/LatestVersionIgnored" }
    State.QmlStateNode { id: latestVersion; path: "/GUI/AutoUpdate/LatestVersion" }

    Upgrade.Upgrade {
        anchors.centerIn: parent
        onCloseRequested: layer.open = false
    }
}
