import QtQml 2.12

// The player's power as the skin reads it: battery or mains, charging, and the battery's level
// from 0 to 1. A player without a battery runs on mains.
QtObject {
    readonly property var control: Tessel.powerStatusControl !== undefined ? Tessel.powerStatusControl : null
    readonly property bool hasBattery: control !== null && control.hasBattery
    readonly property bool onMains: !hasBattery || control.isOnAcPowerSource
    readonly property bool charging: hasBattery && control.isCharging
    readonly property real level: hasBattery ? control.batteryPower : 1
}
