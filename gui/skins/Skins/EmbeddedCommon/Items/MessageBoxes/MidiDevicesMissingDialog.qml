import QtQuick 2.12
import "../../../Common/StateNodes" as State

// The controllers this player is built with that did not show up after start-up (the device
// control lists them, each with the firmware version last seen): the player works without
// them, but their controls do nothing.
MessageBoxDialog {
    id: box

    readonly property var missing: devices.entries

    objectName: "midiDevicesMissingDialog"
    warning: true
    title: qsTr("Controls not found")
    message: qsTr("These parts of the player did not answer: %1. Their controls do not work until the player is restarted; if this happens again, have the player serviced.")
             .arg(box.missing.join(", "))
    onMissingChanged: open = missing.length > 0

    State.QmlStateNode { id: devices; path: "/MidiDeviceControl/MissingDeviceList" }
}
