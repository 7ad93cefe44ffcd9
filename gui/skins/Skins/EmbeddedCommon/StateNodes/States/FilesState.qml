import QtQml 2.12

// The file browser, which brings the drives' music into the library.
CollectionNavigationState {
    readonly property string name: CollectionNameFiles
        // The browser would show it (whether it is up or not).
    readonly property bool matches: collection === name
    readonly property bool active: shown && matches

    function openCollection() {
        show(name)
        open()
    }
}
