import QtQml 2.12
import "../../../Common/StateNodes" as State

// What the Wi-Fi views read of the client's "Wifi" node and of its controller. Without the
// controller (no connection manager on this player) or without its technology (no adapter)
// the views show why nothing can be done.
QtObject {
    id: wifi

    // The client's Wi-Fi controller, null where the player has none.
    property var controller: null
    readonly property string base: "/Client/Wifi/"
    readonly property bool hasController: controller !== null && controller !== undefined
    readonly property bool hasAdapter: hasController && !!controller.wifiTechnology
    // Powered, as the adapter says; "DisableWifi" is the user's switch.
    readonly property bool enabled: hasAdapter && !disableWifi.on
    readonly property var networks: hasAdapter && typeof controller.getModel === "function" ? controller.getModel() : null
    readonly property int networkCount: hasController && controller.modelEntryCount !== undefined ? controller.modelEntryCount : 0
    readonly property int selectedRow: selectionIndex.available ? Math.round(selectionIndex.unnormalized) : -1

    readonly property var selectionIndex: State.QmlStateNode { path: wifi.base + "SelectionIndex" }
    readonly property var select: State.QmlStateNode { path: wifi.base + "Select" }
    readonly property var disableWifi: State.QmlStateNode { path: wifi.base + "DisableWifi" }
    readonly property var lastConnected: State.QmlStateNode { path: wifi.base + "WifiPathLastConnectedTo" }

    // The row tapped becomes the selection, and the selection is connected.
    function choose(row) {
        selectionIndex.setUnnormalized(row)
        select.trigger()
    }
}
