import QtQuick 2.12
import "MainView"
import "../../EmbeddedCommon" as Embedded
import "../../EmbeddedCommon/Items" as Items
import "../../EmbeddedCommon/Items/MessageBoxes" as MessageBoxes
import "../../EmbeddedCommon/Items/Base" as Base
import "../../EmbeddedCommon/Views/StatusBar" as StatusBar
import "../../EmbeddedCommon/Views/StatusBar/Controls" as StatusBarControls
import "../../EmbeddedCommon/Views/BrowseView" as Browse
import "../../EmbeddedCommon/Views/BrowserSource" as BrowserSource
import "../../EmbeddedCommon/Views/EjectDrive" as EjectDrive
import "../../EmbeddedCommon/Views/Preferences" as Preferences
import "../../EmbeddedCommon/Views/Preferences/Components" as PreferenceComponents
import "../../EmbeddedCommon/Views/WifiSelect" as Wifi
import "../../EmbeddedCommon/Views/Streaming" as Streaming
import "../../EmbeddedCommon/Views/Common/GridEditView" as GridEdit
import "../../EmbeddedCommon/Views/Common/CueEditView" as CueEdit
import "../../EmbeddedCommon/Views/SafeShutdown" as SafeShutdown
import "../../EmbeddedCommon/Views/Recording" as Recording
import "Preferences" as QM21Preferences
import "HalcyonConnect" as HalcyonConnect
import "RemoteDeckPicker" as RemoteDeckPicker
import "../../Common/Items" as CommonItems
import "../../Common/StateNodes" as State
import "../../EmbeddedCommon/Views" as Base
import "../../EmbeddedCommon/PropertyFilter" as Filters

// The player's screen: the status bar over the decks, the browser, the source menu, the
// preferences and the power dialog over them, and the boot lock over everything until the
// player is unlocked.
Base.EmbeddedBase {
    id: screen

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
    readonly property bool sourceMenuOpen: sources.shown

    objectName: "tesselScreen"
    color: ids.background
    otherDialogOpen: quitBoxOpen || effectsOpen || wifiOpen || connectView.visible || showStreaming.on
                     || showRecording.on
    closeTopOtherDialog: function() {
        if (screen.quitBoxOpen)
            screen.quitBoxOpen = false
        else if (showRecording.on)
            showRecording.set(false)
        else if (connectView.visible)
            connectView.visible = false
        else if (screen.effectsOpen)
            screen.effectsOpen = false
        else if (screen.wifiOpen)
            screen.wifiOpen = false
        else if (showStreaming.on)
            showStreaming.set(false)
        else
            return false
        return true
    }
    onAllDialogsClosed: {
        quitBoxOpen = false
        effectsOpen = false
        showRecording.set(false)
        closeNetworkViews()
    }

    Embedded.Identifiers { id: ids }
    Connections {
        target: screen.preferences
        function onShownChanged() {
            if (screen.preferences.shown)
                screen.effectsOpen = false
        }
    }
    Connections {
        target: screen.browse
        function onShownChanged() {
            if (screen.browse.shown)
                screen.effectsOpen = false
        }
    }
    State.QmlStateNode { id: migrationQuestion; path: "/GUI/ShowDriveMigrationDialog" }
    State.QmlStateNode { id: showStreaming; path: "/GUI/ShowStreamingView" }
    State.QmlStateNode { id: showRecording; path: "/GUI/RecordingView" }
    State.QmlStateNode { id: collectionCategories; path: "/Client/Librarian/CollectionCategories" }

    function closeSourceMenu() {
        sources.close()
    }
    function closeNetworkViews() {
        wifiOpen = false
        showStreaming.set(false)
    }
    function toggleSourceMenu() {
        sources.toggle()
    }
    // The encoder's press on a source: the browser opens on it.
    function sourcePicked() {
        // A drive's library takes the browser back from a streaming service's lists.
        const tessel = collectionCategories.entries ? collectionCategories.entries.indexOf("Tessel") : -1
        if (tessel >= 0 && collectionCategories.index !== tessel)
            collectionCategories.select(tessel)
        sources.selectDrive.close()
        browse.open()
    }
    Connections {
        target: screen.quickSourceMenu ? screen.quickSourceMenu.navigation() : null
        ignoreUnknownSignals: true
        function onEnter() {
            screen.sourcePicked()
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
            browseOpen: screen.browse.shown
            preferencesOpen: screen.preferences.shown
            onSourceClicked: screen.toggleSourceMenu()
            onBrowseClicked: screen.browse.toggle()
            onPreferencesClicked: screen.preferences.toggle()
            onPowerClicked: screen.quitBoxOpen = true
            recordingOpen: showRecording.on
            onRecordingClicked: showRecording.toggle()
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
                // Each made when its edit mode first opens: the screen shows without them, and
                // they stay made.
                Loader {
                    objectName: "gridEditLoader" + editSide.deck
                    anchors.fill: parent
                    visible: gridEdit.on
                    active: gridEdit.on || status === Loader.Ready
                    sourceComponent: Component {
                        GridEdit.GridEditView {
                            deck: editSide.deck
                            onCloseRequested: gridEdit.set(false)
                        }
                    }
                }
                Loader {
                    objectName: "cueEditLoader" + editSide.deck
                    anchors.fill: parent
                    visible: cueEdit.on && !gridEdit.on
                    active: cueEdit.on || status === Loader.Ready
                    sourceComponent: Component {
                        CueEdit.CueEditView {
                            deck: editSide.deck
                            onCloseRequested: cueEdit.set(false)
                        }
                    }
                }
            }
        }

        Browse.BrowseView {
            id: browseView
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.browse.shown
            controlFocus: screen.controlFocus
            onCloseRequested: screen.browse.close()
            onEjectRequested: screen.ejectDrive.open()
        }

        // Made when first opened: the screen shows without it, and it stays made.
        Loader {
            objectName: "preferencesLoader"
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.preferences.shown
            active: screen.preferences.shown || status === Loader.Ready
            sourceComponent: Component {
                Preferences.Preferences {
                    utilityTab: Component {
                        QM21Preferences.UtilityTab {
                            wifiController: screen.wifiController
                            onWifiRequested: screen.wifiOpen = true
                        }
                    }
                    preferencesTab: Component { QM21Preferences.PreferencesTab {} }
                    onCloseRequested: screen.preferences.close()
                }
            }
        }

        // The controller's shortcut button opens the quick preferences over the decks; made
        // when first opened, and they stay made.
        Loader {
            objectName: "quickPreferencesLoader"
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.quickPreferences.shown
            active: screen.quickPreferences.shown || status === Loader.Ready
            sourceComponent: Component {
                QM21Preferences.QuickPreferences {
                    onCloseRequested: screen.quickPreferences.close()
                }
            }
        }

        // The DJ effects, over the decks, made when first opened.
        Loader {
            objectName: "effectsLoader"
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.effectsOpen
            active: screen.effectsOpen || status === Loader.Ready
            sourceComponent: Component {
                StatusBarControls.DJFxEnableControl {
                    onCloseRequested: screen.effectsOpen = false
                }
            }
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
        // Made when first opened: the screen shows without it, and it stays made.
        Loader {
            objectName: "wifiLoader"
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: screen.wifiOpen
            active: screen.wifiOpen || status === Loader.Ready
            sourceComponent: Component {
                Wifi.WifiSelect {
                    controller: screen.wifiController
                    onCloseRequested: screen.wifiOpen = false
                    onConnectViewRequested: connectView.visible = true
                }
            }
        }
        // The players and the mixer on the network, over the Wi-Fi view that opened it.
        HalcyonConnect.HalcyonConnect {
            id: connectView
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: false
            onCloseRequested: visible = false
            Connections {
                target: screen
                function onAllDialogsClosed() {
                    connectView.visible = false
                }
            }
            Connections {
                target: screen
                function onWifiOpenChanged() {
                    if (!screen.wifiOpen)
                        connectView.visible = false
                }
            }
        }
        // Made when first opened: the screen shows without it, and it stays made.
        Loader {
            objectName: "streamingLoader"
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
            visible: showStreaming.on
            active: showStreaming.on || status === Loader.Ready
            sourceComponent: Component {
                Streaming.Streaming {
                    providers: Tessel.librarianController ? Tessel.librarianController.streamingProvidersController : null
                    onCloseRequested: showStreaming.set(false)
                }
            }
        }
        // Another view opened from the bar takes their place.
        Connections {
            target: screen.browse
            function onShownChanged() {
                if (screen.browse.shown)
                    screen.closeNetworkViews()
            }
        }
        Connections {
            target: screen.preferences
            function onShownChanged() {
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

        Base.OverlayBase {
            anchors.fill: parent
            open: screen.quitBoxOpen
            MessageBoxes.QuitMessageBox {
                anchors.centerIn: parent
                onCloseRequested: screen.quitBoxOpen = false
            }
        }

        // The drives' eject view: the browser's EJECT or the player's Eject button opens it,
        // and an ejection however started shows its progress there.
        Items.OverlayWithHeader {
            objectName: "ejectDriveOverlay"
            anchors.fill: parent
            open: screen.ejectDrive.shown || ejectView.ejecting
            title: qsTr("Eject a drive")
            closeButtonName: "closeEjectDrive"
            // An ejection that runs or failed keeps its dialog up.
            closable: !ejectView.ejecting
            closesOnOutsideTap: !ejectView.ejecting
            panelWidth: 640
            panelHeight: 540
            onCloseRequested: screen.ejectDrive.close()
            EjectDrive.EjectDrive {
                id: ejectView
                anchors.fill: parent
                onCloseRequested: screen.ejectDrive.close()
            }
        }

        // A newer software found is offered over the screen.
        MessageBoxes.FirmwareUpdateAvailableMessageBox {
            anchors.fill: parent
        }

        // The engine asks which deck an instant double or a key sync takes from.
        RemoteDeckPicker.RemoteDeckPicker {
            anchors { left: parent.left; right: parent.right; top: statusBar.bottom; bottom: parent.bottom }
        }

        // A load to a protected deck that plays is refused where it is asked for.
        Repeater {
            model: 2
            delegate: Filters.DeckProtectFilter {
                deck: index + 1
                // The deck's own note says why; the browser remembers the track to offer
                // it again once the deck stops.
                onRefused: {
                    deckHints.itemAt(deck - 1).refused()
                    browseView.deckRefused(deck)
                }
            }
        }

        // A sync a deck without a tempo would ignore is refused at the button; the deck's own
        // note says what it waits for.
        Repeater {
            model: 2
            delegate: Filters.SyncFilter {
                deck: index + 1
                onRefused: deckHints.itemAt(deck - 1).syncRefused(noTrack)
            }
        }

        // The library's and the drives' message boxes.
        MessageBoxes.AlwaysOnTopMessageBoxDialog {
            anchors.fill: parent
            mainLayer: mainView
        }

        // A deck that refused a track says why over its half of the screen, over the browser
        // the track came from.
        Repeater {
            id: deckHints
            model: 2
            delegate: Items.PausePlayingDeckHint {
                deck: index + 1
                x: index === 0 ? 0 : content.width - width
                y: statusBar.height
                width: (content.width - 240) / 2
                height: content.height - statusBar.height
            }
        }

        // The mix recording over the screen, opened from the bar's REC; a recording goes on
        // with the view closed.
        Recording.RecordingView {
            anchors.fill: parent
            open: showRecording.on
            onCloseRequested: showRecording.set(false)
        }

        // The touch keyboard, over everything it may have to type into.
        Items.Keyboard {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        }
    }

    // The library waits for this answer before it upgrades a drive.
    Base.OverlayBase {
        anchors.fill: parent
        open: migrationQuestion.unnormalized === 1
        MessageBoxes.DriveMigrationDialog {
            anchors.centerIn: parent
        }
    }

    // A drive that carries saved preferences offers them as it comes in.
    Rectangle {
        anchors.fill: parent
        visible: loadPreferences.asked
        color: "#99000000"
        MouseArea { anchors.fill: parent }
        PreferenceComponents.LoadPreferencesDialog {
            id: loadPreferences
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

    // The frame times in a corner while the player runs with "-renderInfo".
    Items.FrameTimes {
        objectName: "frameTimes"
        anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
        visible: active
    }

    // The screen's brightness preference, over everything.
    Items.ScreenBrightness {
        anchors.fill: parent
    }

    CommonItems.QmlWarnings {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }
}
