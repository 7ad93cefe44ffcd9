import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Sync Module " + deckConfig.name
    property int syncNote
    property int masterNote: -1
    readonly property string networkSyncPath: "/Engine/Sync/Network/"
    readonly property var pSyncButtonAction:
        Tessel.getProperty("/Client/Preferences/Profile/Application/SyncButtonAction")

    // The press acts at once; holding on adds the instant double.
    function syncAction() {
        var needsResync = deckConfig.syncMode === "TempoSync" && globalConfig.globalSyncMode !== "Tempo"
        if (Props.string(pSyncButtonAction) === "Toggle" && deckConfig.syncMode !== "Off" && !needsResync)
            Props.pulse(Tessel.getProperty(deckConfig.activeDeckPath + "UnSync"))
        else
            Props.pulse(Tessel.getProperty(deckConfig.activeDeckPath + "Sync"))
    }
    Timer {
        id: holdTimer
        interval: 2000
        repeat: false
        onTriggered: Props.pulse(deckConfig.pInstantDouble)
    }
    ValueNoteAssignment {
        objectName: "Sync Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.syncNote
        enabled: !globalConfig.shift && deckConfig.inDJMode
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (value > 0) {
                    if (!assignmentEnabled)
                        return
                    module.syncAction()
                    holdTimer.restart()
                } else {
                    holdTimer.stop()
                }
            }
        }
    }
    Action {
        objectName: "Unsync Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.syncNote
        enabled: globalConfig.shift && deckConfig.inDJMode
        path: deckConfig.activeDeckPath + "UnSync"
    }
    StatusLed {
        objectName: "Sync LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.syncNote
        ledValue: !deckConfig.inDJMode ? 0
                  : deckConfig.syncMode === "TempoSync"
                    ? (globalConfig.globalSyncMode === "Tempo" || deckConfig.tempoSyncedFlashState ? 127 : 0)
                  : deckConfig.syncMode === "BeatOrBarSync" ? 127 : 1
    }
    Loader {
        active: module.masterNote > 0
        sourceComponent: Item {
            id: masterItem
            readonly property var pMasterStatus: Tessel.getProperty(module.networkSyncPath + "MasterStatus")
            Action {
                objectName: "Master Deck"
                channel: deckConfig.midiChannel
                note: module.masterNote
                path: module.networkSyncPath + "RequestMaster"
            }
            StatusLed {
                objectName: "Master Deck LED"
                channel: deckConfig.midiChannel
                note: module.masterNote
                viaMidi: true
                ledValue: Props.state(masterItem.pMasterStatus) ? 127 : deckConfig.syncMode !== "Off" ? 1 : 0
            }
        }
    }
}
