import QtQml 2.12
import "../../../Common/StateNodes" as State

// The source menu over the decks: the views controller's quick menu when the player has one,
// else the choice of the source drive alone.
QtObject {
    id: sources

    // The views controller's quick browser-source menu, or null.
    property var menu: null
    readonly property var selectDrive: SelectDriveState {}
    readonly property bool menuShown: menu !== null && menu !== undefined && menu.visible
    readonly property bool shown: selectDrive.shown || menuShown

    function close() {
        selectDrive.close()
        if (menuShown)
            menu.toggleVisibility()
    }
    function toggle() {
        if (selectDrive.shown)
            selectDrive.close()
        else if (menu)
            menu.toggleVisibility()
        else
            selectDrive.open()
    }
}
