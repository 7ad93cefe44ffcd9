import QtQml 2.12

// The player's built-in look: the colours it draws with while no scheme is loaded.
QtObject {
    readonly property color background: "#000000"
    readonly property color panel: "#1a1a1a"
    readonly property color button: "#3a3a3a"
    readonly property color text: "#ffffff"
    readonly property color dimText: "#a0a0a0"

    readonly property color play: "#eac532"
    readonly property color cue: "#ea8f32"
    readonly property color warning: "#ba2a41"
    readonly property color selection: "#00a8b1"
    readonly property color sync: "#158EE2"
}
