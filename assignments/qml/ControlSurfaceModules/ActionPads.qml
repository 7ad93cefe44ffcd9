import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

Item {
    id: module
    objectName: "Action Pads Module " + deckConfig.name
    property int firstPadNote
    property int padsCount

    Repeater {
        model: module.padsCount
        delegate: Item {
            id: pad
            readonly property int padIndex: index + 1
            readonly property string padPath: deckConfig.activeDeckPath + "Pads/Pad" + padIndex + "/"
            // Pads 2, 4 and 6 of a loop roll play triplets.
            readonly property bool triplet: deckConfig.padsModeIsLoopRoll && index % 2 === 1 && index < 6
            readonly property var pBackgroundActive: Tessel.getProperty(padPath + "BackgroundActive")
            readonly property bool override: Props.state(pBackgroundActive)
            readonly property var pState: Tessel.getProperty(padPath + "State")

            Action {
                objectName: "Action Pad " + pad.padIndex + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: module.firstPadNote + index
                enabled: deckConfig.padsEnabled
                path: pad.padPath + (globalConfig.shift ? "ShiftAction" : "Action")
            }
            ColorOutputAssignment {
                objectName: "Action Pad " + pad.padIndex + " RGB LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                idx: module.firstPadNote + index
                listenToEditable: true
                listenToFlash: true
                pAction: Tessel.getProperty(pad.padPath + "Action")
                pState: pad.pState
                pColor: deckConfig.padsEnabled && !pad.override && !deckConfig.padsModeIsSlicer
                        ? Tessel.getProperty(pad.padPath + "Color") : null
                onColor: !deckConfig.padsEnabled ? globalConfig.padDisabledColor
                         : pad.triplet ? globalConfig.padTripletColor
                         : deckConfig.padsMode === "SLICER" ? globalConfig.padSlicerContinuousColor
                         : globalConfig.padOnColor
                offColor: !deckConfig.padsEnabled ? globalConfig.padDisabledColor
                          : deckConfig.padsModeIsAutoLoop ? Qt.darker(globalConfig.padOnColor)
                          : globalConfig.padOffColor
                pFlashState: deckConfig.inDJMode && ((deckConfig.padsModeIsLoop && pad.override)
                                                     || (deckConfig.padsModeIsAutoLoop && Props.state(pad.pState)))
                             ? deckConfig.pTempoSyncedFlashState : Tessel.getProperty(pad.padPath + "Flash")
            }
        }
    }
}
