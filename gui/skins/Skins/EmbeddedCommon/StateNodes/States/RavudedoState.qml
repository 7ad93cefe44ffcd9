import QtQml 2.12

// The drive's tree of lists of the library's own kind: a panel under the crates, shown where
// the player enables it ("ENABLE_RAVUDEDO" non-zero).
CollectionNavigationState {
    readonly property string name: CollectionNameRavudedo
    readonly property bool enabled: typeof ENABLE_RAVUDEDO !== "undefined" && Number(ENABLE_RAVUDEDO) !== 0
    // The browser would show it (whether it is up or not): it goes with the crates.
    readonly property bool matches: enabled && (collection === CollectionNameCrates || collection === "")
    readonly property bool active: shown && matches

    // The panel lives beside the crates: opening it opens them.
    function openCollection() {
        show(CollectionNameCrates)
        open()
    }
}
