import QtQuick 2.12
import "../../.."

// The sources the browser can show: the player's storage and the drives plugged in or shared.
ListView {
    id: deviceList

    readonly property var librarian: Tessel.librarianController
    readonly property var devices: librarian ? librarian.devicesController : null
    property string currentPath

    signal sourceChosen(string path)

    Identifiers { id: ids }

    objectName: "deviceList"
    clip: true
    spacing: 2
    model: devices ? devices.deviceModel : null

    delegate: DeviceListEntry {
        objectName: "source" + index
        width: deviceList.width
        name: model.shortName !== undefined ? model.shortName : ""
        current: model.path === deviceList.currentPath
        onChosen: {
            if (deviceList.devices)
                deviceList.devices.switchDevice(model.path)
            deviceList.currentPath = model.path
            deviceList.sourceChosen(model.path)
        }
    }

    Text {
        objectName: "noSources"
        anchors.centerIn: parent
        visible: deviceList.count === 0
        color: ids.dimText
        font.pixelSize: 22
        text: qsTr("No sources found")
    }
}
