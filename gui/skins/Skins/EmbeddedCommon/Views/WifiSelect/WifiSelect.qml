import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../StateNodes/States"
import "../Preferences/Components"

// The Wi-Fi networks the player can join: the adapter's switch over the list, a tap on a
// network connects to it. Without an adapter, switched off or with nothing in range, the view
// says so in place of the list.
Rectangle {
    id: view

    property alias controller: wifi.controller
    readonly property string emptyText: !wifi.hasAdapter ? qsTr("No Wi-Fi adapter")
                                        : !wifi.enabled ? qsTr("Wi-Fi is switched off")
                                        : wifi.networkCount === 0 ? qsTr("No Wi-Fi network in range")
                                        : ""

    signal closeRequested()
    // The players and the mixer this player reaches on the network.
    signal connectViewRequested()

    Identifiers { id: ids }
    WifiSelectState { id: wifi }
    WifiInformationDialogState { id: information }

    objectName: "wifiSelect"
    color: ids.background

    // Touches stay on the view.
    MouseArea { anchors.fill: parent }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: qsTr("Wi-Fi")
    }
    Row {
        anchors { right: parent.right; top: parent.top; margins: 16 }
        spacing: 12
        Items.Button {
            objectName: "wifiConnectViewButton"
            width: 220
            height: 60
            text: qsTr("NETWORK")
            onClicked: view.connectViewRequested()
        }
        Items.Button {
            objectName: "closeWifiSelect"
            width: 140
            height: 60
            text: qsTr("CLOSE")
            onClicked: view.closeRequested()
        }
    }
    // Without an adapter there is nothing to switch: the empty state says why.
    WiFiSettingsEntry {
        id: settings
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24 }
        visible: wifi.hasAdapter
        wifi: wifi
    }

    Text {
        objectName: "wifiEmptyState"
        anchors { left: parent.left; right: parent.right; top: settings.visible ? settings.bottom : title.bottom; topMargin: 96; leftMargin: 24; rightMargin: 24 }
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 28
        text: view.emptyText
    }
    ListView {
        objectName: "wifiList"
        anchors { left: parent.left; right: parent.right; top: settings.bottom; bottom: parent.bottom; margins: 24 }
        visible: view.emptyText.length === 0
        clip: true
        spacing: 8
        model: visible ? wifi.networks : null
        delegate: WifiListEntry {
            objectName: "wifiNetwork" + index
            width: ListView.view.width
            service: wifi.networks ? wifi.networks.get(index) : null
            selected: index === wifi.selectedRow
            onChosen: wifi.choose(index)
            onInformationRequested: {
                wifi.selectionIndex.setUnnormalized(index)
                information.request.set(true)
            }
        }
    }
    WifiInformationDialog {
        anchors.fill: parent
        controller: view.controller
    }
    // Put away, the view takes its details with it.
    onVisibleChanged: if (!visible && information.shown) information.close()
}
