import QtQuick 2.12
import StateMap 1.0

// The focused area of the browser, where the library and the controller scripts read it
// ("FocusArea" of the control focus node): the list of this skin's areas, the focused one
// selected.
StateProperty {
    id: focusArea

    // The skin's areas, in the order the arrow keys and the Forward button go through them.
    property var areas: [FocusAreaNone]
    property string initialArea: areas.length > 0 ? areas[0] : ""
    readonly property string current: translator && translator.string !== undefined ? translator.string : ""

    name: "FocusArea"
    translatorType: 4

    function areasShown() {
        return translator && translator.entries !== undefined && String(translator.entries) === String(areas)
    }
    // A property left by an earlier skin keeps its area when this skin has it too.
    function setUp() {
        if (!translator || areasShown())
            return
        var kept = areas.indexOf(current)
        var start = kept >= 0 ? kept : Math.max(0, areas.indexOf(initialArea))
        translator.setQStringListWithIndex(areas, start, Math.max(0, areas.indexOf(initialArea)))
    }
    function focusOn(name) {
        var i = areas.indexOf(name)
        if (translator && i >= 0)
            translator.index = i
    }
    // One area on (or back); wrapping from the last to the first when asked, as a single
    // "next" button does.
    function move(steps, wrap) {
        if (!translator || areas.length === 0)
            return
        var i = areas.indexOf(current) + steps
        if (wrap)
            i = ((i % areas.length) + areas.length) % areas.length
        else
            i = Math.max(0, Math.min(areas.length - 1, i))
        translator.index = i
    }

    onTranslatorChanged: setUp()
    onAreasChanged: setUp()
}
