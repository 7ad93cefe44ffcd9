import QtQml 2.12
import Tessel 1.0

// The skin's colours, as each item names them: the screen's one set of scheme colours.
QtObject {
    readonly property color background: SchemeColours.background
    readonly property color panel: SchemeColours.panel
    readonly property color button: SchemeColours.button
    readonly property color text: SchemeColours.text
    readonly property color dimText: SchemeColours.dimText

    readonly property color play: SchemeColours.play
    readonly property color cue: SchemeColours.cue
    readonly property color warning: SchemeColours.warning
    readonly property color selection: SchemeColours.selection
    readonly property color sync: SchemeColours.sync

    function scheme(number, fallback) {
        return SchemeColours.scheme(number, fallback)
    }
}
