import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import veyAssignments 1.0
import OutputAssignment 0.1

// The wheel's messages are decoded on the MIDI input thread by the native receiver; the edit
// modes only redirect its target.
Item {
    id: module
    objectName: "Jog Wheel Module " + deckConfig.name
    property int touchNote
    property int ccUpper
    property int ccLower
    property real jogSensitivity: 1.0
    property bool hasRGBLed: false
    property bool hasSimpleLed: false
    readonly property string wheelPath: deckConfig.activeDeckPath + "ExternalScratchWheel"
    readonly property bool editing: deckConfig.gridEdit || deckConfig.loopInEdit || deckConfig.loopOutEdit

    Action {
        objectName: "Jog Touch Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.touchNote
        enabled: deckConfig.inDJMode && !globalConfig.shift && !module.editing
        path: module.wheelPath + "Touch"
    }
    HighSpeedJogWheelAssignment {
        objectName: "Jog Wheel Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        cc: module.ccUpper
        lsbcc: module.ccLower
        jogSensitivity: module.jogSensitivity
        enabled: deckConfig.inDJMode
        master: device
        target: Tessel.getThreadUnawareProperty(module.wheelPath
                    + (deckConfig.gridEdit ? "PhaseMove"
                       : deckConfig.loopInEdit ? "LoopInMove"
                       : deckConfig.loopOutEdit ? "LoopOutMove" : "Move"))
    }
    Loader {
        active: module.hasRGBLed
        sourceComponent: ColorOutputAssignment {
            readonly property var pSongPosition: Tessel.getProperty(deckConfig.activeDeckTrackPath + "SongPosition")
            readonly property var pJogColor: Tessel.getProperty(deckConfig.activeDeckPath + "JogColor")
            objectName: "Jog Wheel RGB LED Deck" + deckConfig.name
            channel: deckConfig.midiChannel
            idx: module.touchNote
            usePressed: true
            pPressed: Tessel.getProperty(module.wheelPath + "Touch")
            pFlashState: deckConfig.pTempoSyncedFlashState
            onColor: deckConfig.inDJMode ? Props.color(pJogColor, "black") : "black"
            listenToFlash: deckConfig.inDJMode
                           && (module.editing || (Props.flashing(pSongPosition) && !Props.state(pPressed)))
        }
    }
    Loader {
        active: module.hasSimpleLed
        // A simple LED shows nothing of its own.
        sourceComponent: OutputAssignment { objectName: "Jog Wheel LED Deck" + deckConfig.name }
    }
}
