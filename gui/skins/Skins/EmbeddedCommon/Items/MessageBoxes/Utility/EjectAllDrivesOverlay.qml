import QtQuick 2.12
import ".."

// Asks before every mounted drive is ejected at once (the current one last, so the browser
// keeps its tracks to the end); the eject view shows each ejection's progress.
MainLayerBlur {
    id: layer

    readonly property var devices: Tessel.librarianController ? Tessel.librarianController.devicesController : null
    property int driveCount: 0

    onOutsideTapped: open = false

    CustomizableDialog {
        objectName: "ejectAllDrivesMessageBox"
        anchors.centerIn: parent
        open: layer.open
        closesOnButton: false
        title: qsTr("Eject all drives?")
        message: qsTr("The %1 drives are ejected one after the other; the decks stop playing their tracks.").arg(layer.driveCount)
        buttons: [{ name: "Cancel", text: qsTr("CANCEL") }, { name: "Eject", text: qsTr("EJECT ALL"), lit: true }]
        onButtonClicked: {
            layer.open = false
            if (name === "Eject" && layer.devices)
                layer.devices.ejectAllDevices()
        }
    }
}
