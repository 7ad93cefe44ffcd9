pragma Singleton
import QtQml 2.12

// The skin's colours, one object for the whole screen: the pad palette of the loaded scheme,
// with the player's built-in look while no scheme is loaded. Every item's Identifiers reads
// them from here, so that hundreds of buttons do not each look the scheme up again.
QtObject {
    readonly property Retro retro: Retro {}

    readonly property color background: retro.background
    readonly property color panel: retro.panel
    readonly property color button: retro.button
    readonly property color text: retro.text
    readonly property color dimText: retro.dimText

    readonly property color play: scheme(1, retro.play)
    readonly property color cue: scheme(2, retro.cue)
    readonly property color warning: scheme(4, retro.warning)
    readonly property color selection: scheme(7, retro.selection)
    readonly property color sync: scheme(8, retro.sync)

    // A loaded scheme holds colour values, read through their colour translator. The object
    // outlives the screen's script root, which goes first when the screen closes.
    function scheme(number, fallback) {
        if (!Tessel)
            return fallback
        var property = Tessel.getProperty("/Scheme/ActionPanel/PadPalette/Color" + number)
        var translator = property ? property.translator : null
        return translator && translator.color !== undefined ? translator.color : fallback
    }
}
