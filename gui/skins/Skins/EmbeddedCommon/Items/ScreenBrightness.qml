import QtQuick 2.12
import "../../Common/StateNodes" as State

// The screen's brightness as the preferences set it, one level for mains and one for the
// battery, as the player runs now ("Low", "Mid", "High", "Max"). The picture is dimmed by the
// level; it lies over everything and takes no touch.
Rectangle {
    id: dimmer

    // Of each level, how much of the picture is held back.
    readonly property var dimming: [0.6, 0.4, 0.2, 0.0]
    readonly property var chosen: power.onMains || !battery.available ? pluggedIn : battery
    readonly property int level: chosen.available && chosen.index >= 0 ? Math.min(chosen.index, dimming.length - 1) : dimming.length - 1

    PowerHandler { id: power }
    State.QmlStateNode { id: pluggedIn; path: "/Client/Preferences/ScreenBrightnessPluggedIn" }
    State.QmlStateNode { id: battery; path: "/Client/Preferences/ScreenBrightnessBattery" }

    objectName: "screenBrightness"
    color: "black"
    opacity: dimming[level]
    visible: opacity > 0
    enabled: false
}
