import QtQml 2.12

// The drive's playlists and history lists, in the browser.
CollectionNavigationState {
    readonly property string name: CollectionNamePlaylists
        // The browser would show it (whether it is up or not).
    readonly property bool matches: collection === name
    readonly property bool active: shown && matches

    function openCollection() {
        show(name)
        open()
    }
}
