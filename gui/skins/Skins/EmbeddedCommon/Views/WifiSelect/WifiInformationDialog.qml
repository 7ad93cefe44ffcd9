import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../StateNodes/States"

// The details of the selected network while "ShowWifiInformationDialog" is on: its state,
// signal, security and addresses, whether the player joins it on its own, and the way to
// connect to it or leave it. Fields the service does not give show a dash.
Rectangle {
    id: dialog

    property alias controller: wifi.controller
    readonly property var selected: wifi.networks && wifi.selectedRow >= 0 ? wifi.networks.get(wifi.selectedRow) : null
    readonly property var service: selected ? selected : dummy

    Identifiers { id: ids }
    WifiSelectState { id: wifi }
    WifiInformationDialogState { id: information }
    NetworkServiceDummy { id: dummy }

    // The service's field, or the stand-in's where the service has none.
    function field(name) {
        var value = service[name]
        return value !== undefined && value !== null ? value : dummy[name]
    }
    function part(map, key) {
        return map && map[key] !== undefined ? String(map[key]) : ""
    }

    objectName: "wifiInformationDialog"
    visible: information.shown
    color: "#99000000"

    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 60 }
        width: 820
        height: details.height + heading.height + buttons.height + 80
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        Text {
            id: heading
            objectName: "wifiInformationName"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: !dialog.selected ? qsTr("No network selected")
                  : dialog.field("name").length > 0 ? dialog.field("name") : qsTr("Hidden network")
        }
        Column {
            id: details
            anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 20 }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("State")
                valueName: "wifiInformationState"
                value: !dialog.selected ? "" : dialog.field("connected") ? qsTr("Connected") : qsTr("Not connected")
            }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("Signal")
                valueName: "wifiInformationStrength"
                value: dialog.field("strength") >= 0 ? qsTr("%1 %").arg(dialog.field("strength")) : ""
            }
            WifiInformationStringListEntry {
                width: parent.width
                label: qsTr("Security")
                valueName: "wifiInformationSecurity"
                values: dialog.field("security")
            }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("IP address")
                valueName: "wifiInformationAddress"
                value: dialog.part(dialog.field("ipv4"), "Address")
            }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("Netmask")
                value: dialog.part(dialog.field("ipv4"), "Netmask")
            }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("Gateway")
                value: dialog.part(dialog.field("ipv4"), "Gateway")
            }
            WifiInformationStringListEntry {
                width: parent.width
                label: qsTr("Name servers")
                values: dialog.field("nameservers")
            }
            WifiInformationValueEntry {
                width: parent.width
                label: qsTr("MAC address")
                value: dialog.part(dialog.field("ethernet"), "Address")
            }
            WifiInformationEntryButton {
                width: parent.width
                label: qsTr("Join automatically")
                buttonName: "wifiInformationAutoConnect"
                enabled: dialog.selected !== null
                checked: dialog.field("autoConnect")
                onToggled: dialog.selected.autoConnect = !dialog.selected.autoConnect
            }
        }
        Row {
            id: buttons
            anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
            spacing: 16
            Items.Button {
                objectName: "wifiInformationDisconnect"
                height: 60
                width: 200
                visible: dialog.field("connected")
                enabled: wifi.hasController && typeof dialog.controller.disconnect === "function"
                text: qsTr("DISCONNECT")
                onClicked: dialog.controller.disconnect()
            }
            Items.Button {
                objectName: "wifiInformationConnect"
                height: 60
                width: 200
                visible: !dialog.field("connected")
                enabled: dialog.selected !== null
                text: qsTr("CONNECT")
                onClicked: {
                    wifi.choose(wifi.selectedRow)
                    information.close()
                }
            }
            Items.Button {
                objectName: "closeWifiInformation"
                height: 60
                width: 140
                text: qsTr("CLOSE")
                onClicked: information.close()
            }
        }
    }
}
