import QtQuick 2.12

// The adapter's switch: "On" and "Off" of the Wi-Fi node's "DisableWifi".
StringListTranslatorEntry {
    // The Wi-Fi state the row reads (a WifiSelectState).
    property var wifi: null

    objectName: "wifiSwitch"
    title: qsTr("Wi-Fi")
    path: "/Client/Wifi/DisableWifi"
    enabled: wifi !== null && wifi.hasAdapter && wifi.disableWifi.available
}
