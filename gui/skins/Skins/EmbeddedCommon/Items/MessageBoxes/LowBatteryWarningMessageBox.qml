import QtQuick 2.12

// The player runs on its battery and the battery is nearly empty: once per discharge, below a
// tenth of its charge, the DJ is told to plug the player in. A player without a battery never
// shows it.
MessageBoxDialog {
    id: box

    readonly property var power: Tessel.powerStatusControl !== undefined ? Tessel.powerStatusControl : null
    readonly property real threshold: 0.1
    readonly property bool low: power !== null && power.hasBattery && !power.isOnAcPowerSource
                                && !power.isCharging && power.batteryPower < threshold

    objectName: "lowBatteryWarningMessageBox"
    warning: true
    title: qsTr("The battery is low")
    message: qsTr("%1 % left. Connect the power supply, or the player switches itself off when the battery is empty.")
             .arg(box.power ? Math.round(box.power.batteryPower * 100) : 0)
    onLowChanged: open = low
}
