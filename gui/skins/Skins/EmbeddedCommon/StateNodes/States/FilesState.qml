import QtQml 2.12

// The file browser, which brings the drives' music into the library.
CollectionNavigationState {
    readonly property string name: CollectionNameFiles
    readonly property bool active: shown && collection === name

    function openCollection() {
        show(name)
        open()
    }
}
