import QtQuick 2.12
import "MainView"
import "../../EmbeddedCommon" as Embedded
import "../../EmbeddedCommon/Items" as Items
import "../../EmbeddedCommon/Items/MessageBoxes" as MessageBoxes
import "../../EmbeddedCommon/Views/StatusBar" as StatusBar
import "../../EmbeddedCommon/Views/StatusBar/Controls" as StatusBarControls
import "../../EmbeddedCommon/Views/BrowseView" as Browse
import "../../EmbeddedCommon/Views/BrowserSource" as BrowserSource
import "../../EmbeddedCommon/Views/EjectDrive" as EjectDrive
import "../../EmbeddedCommon/Views/Preferences" as Preferences
import "../../EmbeddedCommon/Views/WifiSelect" as Wifi
import "../../EmbeddedCommon/Views/Streaming" as Streaming
import "../../EmbeddedCommon/Views/Common/GridEditView" as GridEdit
import "../../EmbeddedCommon/Views/Common/CueEditView" as CueEdit
import "../../EmbeddedCommon/Views/SafeShutdown" as SafeShutdown
import "Preferences" as QM21Preferences
import "../../Common/Items" as CommonItems
import "../../Common/StateNodes" as State

// The player's screen: the status bar over the decks, the browser, the source menu, the
// preferences and the power dialog over them, and the boot lock over everything until the
// player is unlocked.
Rectangle {
    id: screen

    readonly property var views: TesselGUI.views !== undefined ? TesselGUI.views : null
    readonly property var bootLock: views ? views.splashScreenController : null
    readonly property bool unlocked: !bootLock || !bootLock.viewModel || bootLock.viewModel.isUnlocked
    property bool quitBoxOpen: false
    property bool effectsOpen: false
    // The Wi-Fi view, opened from the preferences; the client's Wi-Fi controller, once the
    // player makes one (null: no adapter to show).
    property bool wifiOpen: false
    readonly property var wifiController: Tessel.wifiController !== undefined ? Tessel.wifiController : null
    readonly property var quickSourceMenu: views ? views.quickBrowserSourceMenu : null
    readonly property var browserSources: Tessel.librarianController && quickSourceMenu
                                          ? Tessel.librarianController.browserSourceControllerPtr() : null
    readonly property bool sourceMenuOpen: selectSource.on || (quickSourceMenu !== null && quickSourceMenu.visible)
    readonly property bool dialogOpen: showPreferences.on || showBrowseView.on || sourceMenuOpen || quitBoxOpen
                                       || ejectDrive.on || effectsOpen || wifiOpen || showStreaming.on

    objectName: "tesselScreen"
    color: ids.background

    Embedded.Identifiers { id: ids }
    State.QmlStateNode {
        id: showPreferences
        path: "/GUI/ShowPreferences"
        onOnChanged: if (on) screen.effectsOpen = false
    }
    State.QmlStateNode {
        id: showBrowseView
        path: "/GUI/ShowBrowseView"
        onOnChanged: if (on) screen.effectsOpen = false
    }
    State.QmlStateNode { id: selectSource; path: "/GUI/SelectDatabaseSource" }
    State.QmlStateNode { id: closeDialogs; path: "/GUI/CloseDialogs" }
    State.QmlStateNode { id: hasOpenDialogs; path: "/GUI/HasOpenDialogs" }
    State.QmlStateNode { id: migrationQuestion; path: "/GUI/ShowDriveMigrationDialog" }
    State.QmlStateNode { id: ejectDrive; path: "/GUI/EjectDatabaseSource" }
    State.QmlStateNode { id: showStreaming; path: "/GUI/ShowStreamingView" }

    function closeSourceMenu() {
        selectSource.set(false)
        if (quickSourceMenu && quickSourceMenu.visible)
            quickSourceMenu.toggleVisibility()
    }
    function closeAllDialogs() {
        showPreferences.set(false)
        showBrowseView.set(false)
        closeSourceMenu()
        quitBoxOpen = false
        ejectDrive.set(false)
        effectsOpen = false
        closeNetworkViews()
    }
    function closeNetworkViews() {
        wifiOpen = false
        showStreaming.set(false)
    }
    function toggleSourceMenu() {
        if (selectSource.on)
            selectSource.set(false)
        else if (quickSourceMenu)
            quickSourceMenu.toggleVisibility()
        else
            selectSource.toggle()
    }
    // The encoder's press on a source: the browser opens on it.
    function sourcePicked() {
        selectSource.set(false)
        showBrowseView.set(true)
    }
    Connections {
        target: screen.quickSourceMenu ? screen.quickSourceMenu.navigation() : null
        ignoreUnknownSignals: true
        function onEnter() {
            screen.sourcePicked()
        }
    }

    onDialogOpenChanged: hasOpenDialogs.set(dialogOpen)
    Connections {
        target: closeDialogs.translator
        ignoreUnknownSignals: true
        // A pulse: the GUI switches it back off at once, so either edge closes.
        function onToggled() {
            screen.closeAllDialogs()
        }
    }

    Item {
        id: content
        anchors.fill: parent
        enabled: screen.unlocked

        StatusBar.StatusBar {
            id: statusBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            sourceMenuOpen: screen.sourceMenuOpen
            browseOpen: showBrowseView.on
            preferencesOpen: showPreferences.on
            onSourceClicked: screen.toggleSourceMenu()
            onBrowseClicked: showBrowseView.toggle()
            onPreferencesClicked: showPreferences.toggle()
            onPowerClicked: screen.quitBoxOpen = true
            effectsOpen: screen.effectsOpen
            // The effects take the place of any other dialog.
            onEffectsClicked: {
                var open = !screen.effectsOpen
                screen.closeAllDialogs()
                screen.effectsOpen = open
            }
        }

        MainView {
            id: mainView
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
        }

        // Each deck's grid or cue editor over its half of the main view, leaving the mixer
        // strip and the deck's transport row in reach; the deck's edit modes open them.
        Repeater {
            model: 2
            delegate: Item {
                id: editSide
                readonly property int deck: index + 1
                x: index === 0 ? 0 : content.width - width
                y: statusBar.height
                width: (content.width - 240) / 2
                height: content.height - statusBar.height - 96
                visible: gridEdit.on || cueEdit.on
                State.QmlStateNode { id: gridEdit; path: "/GUI/TrackDeckEditBPM" + editSide.deck }
                State.QmlStateNode { id: cueEdit; path: "/GUI/ShowCueEdit" + editSide.deck }
                GridEdit.GridEditView {
                    anchors.fill: parent
                    deck: editSide.deck
                    visible: gridEdit.on
                    onCloseRequested: gridEdit.set(false)
                }
                CueEdit.CueEditView {
                    anchors.fill: parent
                    deck: editSide.deck
                    visible: cueEdit.on && !gridEdit.on
                    onCloseRequested: cueEdit.set(false)
                }
            }
        }

        Browse.BrowseView {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: showBrowseView.on
            onCloseRequested: showBrowseView.set(false)
            onEjectRequested: ejectDrive.set(true)
        }

        Preferences.Preferences {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: showPreferences.on
            utilityTab: Component {
                QM21Preferences.UtilityTab {
                    wifiController: screen.wifiController
                    onWifiRequested: screen.wifiOpen = true
                }
            }
            preferencesTab: Component { QM21Preferences.PreferencesTab {} }
            onCloseRequested: showPreferences.set(false)
        }

        // The controller's shortcut button opens the quick preferences over the decks.
        State.QmlStateNode { id: showQuickPreferences; path: "/GUI/ShowQuickPreferences" }
        QM21Preferences.QuickPreferences {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: showQuickPreferences.on
            onCloseRequested: showQuickPreferences.set(false)
        }
        Connections {
            target: closeDialogs.translator
            ignoreUnknownSignals: true
            function onToggled() {
                showQuickPreferences.set(false)
            }
        }

        // The DJ effects, over the decks.
        StatusBarControls.DJFxEnableControl {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.effectsOpen
            onCloseRequested: screen.effectsOpen = false
        }

        BrowserSource.QuickBrowserSourceMenu {
            anchors { horizontalCenter: parent.horizontalCenter; top: statusBar.bottom; topMargin: 24 }
            width: 640
            height: 480
            visible: screen.sourceMenuOpen
            sources: screen.browserSources
            navigation: screen.quickSourceMenu ? screen.quickSourceMenu.navigation() : null
            onCloseRequested: screen.closeSourceMenu()
            onSourceChosen: screen.sourcePicked()
            onStreamingRequested: {
                screen.closeSourceMenu()
                showStreaming.set(true)
            }
        }

        // Wi-Fi and streaming, over the preferences or the source menu that opened them, and
        // the Wi-Fi controller's password request over everything but the keyboard.
        Wifi.WifiSelect {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.wifiOpen
            controller: screen.wifiController
            onCloseRequested: screen.wifiOpen = false
        }
        Streaming.Streaming {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: showStreaming.on
            onCloseRequested: showStreaming.set(false)
        }
        // Another view opened from the bar takes their place.
        Connections {
            target: showBrowseView
            function onOnChanged() {
                if (showBrowseView.on)
                    screen.closeNetworkViews()
            }
        }
        Connections {
            target: showPreferences
            function onOnChanged() {
                screen.closeNetworkViews()
            }
        }
        Connections {
            target: screen
            function onSourceMenuOpenChanged() {
                if (screen.sourceMenuOpen)
                    screen.closeNetworkViews()
            }
            function onEffectsOpenChanged() {
                if (screen.effectsOpen)
                    screen.closeNetworkViews()
            }
        }
        Wifi.WifiLoginDialog {
            anchors.fill: parent
            controller: screen.wifiController
        }

        Rectangle {
            anchors.fill: parent
            visible: screen.quitBoxOpen
            color: "#99000000"
            MouseArea { anchors.fill: parent }
            MessageBoxes.QuitMessageBox {
                anchors.centerIn: parent
                onCloseRequested: screen.quitBoxOpen = false
            }
        }

        // The drives' eject view: the browser's EJECT or the player's Eject button opens it,
        // and an ejection however started shows its progress there.
        Rectangle {
            anchors.fill: parent
            visible: ejectDrive.on || ejectView.ejecting
            color: "#99000000"
            MouseArea {
                anchors.fill: parent
                onClicked: if (!ejectView.ejecting) ejectDrive.set(false)
            }
            EjectDrive.EjectDrive {
                id: ejectView
                anchors.centerIn: parent
                onCloseRequested: ejectDrive.set(false)
            }
        }

        // A newer software found is offered over the screen.
        MessageBoxes.FirmwareUpdateAvailableMessageBox {
            anchors.fill: parent
        }

        // The library's and the drives' message boxes.
        MessageBoxes.AlwaysOnTopMessageBoxDialog {
            anchors.fill: parent
            mainLayer: mainView
        }

        // The touch keyboard, over everything it may have to type into.
        Items.Keyboard {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        }
    }

    // The library waits for this answer before it upgrades a drive.
    Rectangle {
        anchors.fill: parent
        visible: migrationQuestion.unnormalized === 1
        color: "#99000000"
        MouseArea { anchors.fill: parent }
        MessageBoxes.DriveMigrationDialog {
            anchors.centerIn: parent
        }
    }

    Items.SplashScreenWithAcknowledgement {
        anchors.fill: parent
        controller: screen.bootLock
        visible: !screen.unlocked
    }

    // Over everything while the player quits.
    SafeShutdown.SafeShutdown {
        anchors.fill: parent
    }

    CommonItems.QmlWarnings {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }
}
