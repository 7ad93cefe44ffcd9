import QtQml 2.12

// The skin's colours: the pad palette of the loaded scheme, with the default scheme's values
// while no scheme is loaded.
QtObject {
    readonly property color background: "#000000"
    readonly property color panel: "#1a1a1a"
    readonly property color button: "#3a3a3a"
    readonly property color text: "#ffffff"
    readonly property color dimText: "#a0a0a0"

    readonly property color play: scheme(1, "#eac532")
    readonly property color cue: scheme(2, "#ea8f32")
    readonly property color warning: scheme(4, "#ba2a41")
    readonly property color selection: scheme(7, "#00a8b1")
    readonly property color sync: scheme(8, "#158EE2")

    // A loaded scheme holds colour values, read through their colour translator.
    function scheme(number, fallback) {
        var property = Tessel.getProperty("/Scheme/ActionPanel/PadPalette/Color" + number)
        var translator = property ? property.translator : null
        return translator && translator.color !== undefined ? translator.color : fallback
    }
}
