import QtQuick 2.12
import ".." as Embedded
import "../StateNodes/States" as States
import "../../Common/StateNodes" as State
import "../../Common/Items" as CommonItems

// The base of an embedded skin's screen: the views the DJ opens over the decks, as their state
// properties tell, the "close all" pulse and the count of open dialogs, and the keys of the
// control focus. A skin adds its own views and says which of them are open (otherDialogOpen)
// and how the one on top closes (closeTopOtherDialog).
Rectangle {
    id: base

    // The skin's control focus node (an EmbeddedCommonControlFocusNode), or null.
    property var controlFocus: null
    readonly property var views: TesselGUI.views !== undefined ? TesselGUI.views : null

    readonly property var browse: States.CollectionNavigationState {}
    readonly property var preferences: States.PreferencesState {}
    readonly property var quickPreferences: States.QuickPreferencesState {}
    readonly property var sources: States.QuickBrowserSourceState {
        menu: base.views ? base.views.quickBrowserSourceMenu : null
    }
    readonly property var ejectDrive: States.EjectDriveState {}
    readonly property var remoteDeck: States.RemoteDeckState {}

    // Dialogs of the skin's own; a function that closes the one on top and says whether
    // there was one.
    property bool otherDialogOpen: false
    property var closeTopOtherDialog: null
    readonly property bool dialogOpen: preferences.shown || browse.shown || sources.shown || ejectDrive.shown
                                       || remoteDeck.shown || otherDialogOpen

    // After the views of this base are closed: the skin closes its own.
    signal allDialogsClosed()

    function closeAllDialogs() {
        preferences.close()
        browse.close()
        sources.close()
        ejectDrive.close()
        quickPreferences.close()
        remoteDeck.close()
        allDialogsClosed()
    }
    // The one on top first: the skin's own lie over the views of the base.
    function closeCurrentDialog() {
        if (typeof closeTopOtherDialog === "function" && closeTopOtherDialog())
            return
        if (remoteDeck.shown)
            remoteDeck.close()
        else if (ejectDrive.shown)
            ejectDrive.close()
        else if (quickPreferences.shown)
            quickPreferences.close()
        else if (sources.shown)
            sources.close()
        else if (preferences.shown)
            preferences.close()
        else if (browse.shown)
            browse.close()
    }

    CommonItems.SystemTestInfo {
        controlFocus: base.controlFocus
        openViews: {
            var open = []
            if (base.browse.shown)
                open.push("ShowBrowseView")
            if (base.preferences.shown)
                open.push("ShowPreferences")
            if (base.quickPreferences.shown)
                open.push("ShowQuickPreferences")
            if (base.sources.shown)
                open.push("SelectDatabaseSource")
            if (base.ejectDrive.shown)
                open.push("EjectDatabaseSource")
            if (base.remoteDeck.shown)
                open.push("ShowRemoteDeckPicker")
            return open
        }
    }

    State.QmlStateNode { id: closeDialogs; path: "/GUI/CloseDialogs" }
    State.QmlStateNode { id: hasOpenDialogs; path: "/GUI/HasOpenDialogs" }
    onDialogOpenChanged: hasOpenDialogs.set(dialogOpen)
    Connections {
        target: closeDialogs.translator
        ignoreUnknownSignals: true
        // A pulse: the GUI switches it back off at once, so either edge closes.
        function onToggled() {
            base.closeAllDialogs()
        }
    }

    // The screen takes the keys nobody else takes; a text field that had them gives them back
    // when an arrow key finds nobody.
    focus: true
    Keys.onPressed: {
        if (base.controlFocus)
            base.controlFocus.handleKey(event)
    }
    // A window that is not active yet gives the keys to no item: the screen takes them from
    // the start, and again whenever the browser opens.
    Component.onCompleted: forceActiveFocus()
    Connections {
        target: base.browse
        function onShownChanged() {
            if (base.browse.shown)
                base.forceActiveFocus()
        }
    }
    Connections {
        target: TesselGUI
        ignoreUnknownSignals: true
        function onActiveFocusAreaForceActiveFocus() {
            base.forceActiveFocus()
        }
    }
    Connections {
        target: base.controlFocus
        ignoreUnknownSignals: true
        function onCloseDialogRequested() {
            base.closeCurrentDialog()
        }
    }
}
