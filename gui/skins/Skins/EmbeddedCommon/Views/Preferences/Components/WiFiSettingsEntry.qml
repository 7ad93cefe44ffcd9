import QtQuick 2.12

// The adapter's switch: "On" and "Off" of the Wi-Fi node's "DisableWifi". Without an adapter
// there is nothing to switch, and the row says why.
StringListTranslatorEntry {
    // The Wi-Fi state the row reads (a WifiSelectState).
    property var wifi: null

    objectName: "wifiSwitch"
    title: qsTr("Wi-Fi")
    detail: wifi && !wifi.hasAdapter ? qsTr("No Wi-Fi adapter") : ""
    path: "/Client/Wifi/DisableWifi"
    enabled: wifi !== null && wifi.hasAdapter && wifi.disableWifi.available
}
