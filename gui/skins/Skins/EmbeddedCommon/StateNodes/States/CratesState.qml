import QtQml 2.12

// The library's crates and their tracks, in the browser: its first collection, also while none is named yet.
CollectionNavigationState {
    readonly property string name: CollectionNameCrates
        // The browser would show it (whether it is up or not).
    readonly property bool matches: (collection === name || collection === "")
    readonly property bool active: shown && matches

    function openCollection() {
        show(name)
        open()
    }
}
