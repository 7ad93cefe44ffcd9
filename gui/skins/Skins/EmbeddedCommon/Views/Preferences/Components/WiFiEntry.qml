import QtQuick 2.12
import "../../../StateNodes/States"

// The Utility tab's way to the Wi-Fi view, with the state of the connection beside it.
Entry {
    id: entry

    property alias controller: wifi.controller

    signal openRequested()

    WifiSelectState { id: wifi }

    title: qsTr("Wi-Fi")
    detail: !wifi.hasAdapter ? qsTr("No Wi-Fi adapter")
            : !wifi.enabled ? qsTr("Switched off")
            : qsTr("%n network(s) in range", "", wifi.networkCount)

    EntryButton {
        objectName: "wifiEntryButton"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: qsTr("NETWORKS")
        onClicked: entry.openRequested()
    }
}
