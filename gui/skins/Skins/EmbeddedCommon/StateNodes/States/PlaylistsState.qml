import QtQml 2.12

// The drive's playlists and history lists, in the browser.
CollectionNavigationState {
    readonly property string name: CollectionNamePlaylists
    readonly property bool active: shown && collection === name

    function openCollection() {
        show(name)
        open()
    }
}
