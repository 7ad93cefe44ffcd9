import QtQuick 2.12
import "../../Common/StateNodes" as State
import "Hardware/Check" as Check

// What the player is built as: its configuration's name and kind, its decks, drive slots and
// power, and the board's hardware check.
ItemRepeater {
    id: board

    PowerHandler { id: power }
    State.QmlStateNode { id: name; path: "/Configuration/Name" }
    State.QmlStateNode { id: kind; path: "/Configuration/Kind" }
    State.QmlStateNode { id: decks; path: "/Configuration/NumberOfDecks" }
    State.QmlStateNode { id: usbSlots; path: "/Configuration/USBSlot" }
    State.QmlStateNode { id: mixer; path: "/Configuration/HasMixer" }

    function powerText() {
        if (!power.hasBattery)
            return qsTr("Mains, no battery")
        var level = Math.round(power.level * 100) + " %"
        if (power.onMains)
            return power.charging ? qsTr("Mains, battery charging (%1)").arg(level) : qsTr("Mains, battery %1").arg(level)
        return qsTr("Battery %1").arg(level)
    }

    objectName: "boardInfo"
    width: parent ? parent.width : 480
    spacing: 4
    model: [
        { name: "Name", label: qsTr("Device"), value: name.text },
        { name: "Kind", label: qsTr("Kind"), value: kind.text },
        { name: "Decks", label: qsTr("Decks"), value: decks.text },
        { name: "UsbSlots", label: qsTr("USB slots"), value: usbSlots.text },
        { name: "Mixer", label: qsTr("Mixer"), value: mixer.text },
        { name: "Power", label: qsTr("Power"), value: board.powerText() }
    ]
    delegate: TrackInfoEntry {
        objectName: "boardInfo" + modelData.name
        width: board.width
        label: modelData.label
        value: modelData.value
    }

    Check.HardwareCheck { width: board.width }
}
