import QtQml 2.12

// The library's crates and their tracks, in the browser: its first collection, also while none is named yet.
CollectionNavigationState {
    readonly property string name: CollectionNameCrates
    readonly property bool active: shown && (collection === name || collection === "")

    function openCollection() {
        show(name)
        open()
    }
}
