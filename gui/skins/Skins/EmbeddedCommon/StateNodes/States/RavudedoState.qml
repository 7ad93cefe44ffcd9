import QtQml 2.12

// The drive's tree of crates and playlists together, in the browser.
CollectionNavigationState {
    readonly property string name: CollectionNameRavudedo
    readonly property bool active: shown && collection === name

    function openCollection() {
        show(name)
        open()
    }
}
