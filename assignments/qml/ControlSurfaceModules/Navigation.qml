import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

// Browsing, the screen views and, on a console (both load notes set), the load buttons of
// its two sides.
Item {
    id: module
    objectName: "Navigation Module"
    property int backNote
    property int fwdNote
    property int browseEncoderTurnCC
    property int browseEncoderPushNote
    property int viewNote
    property int loadLeftNote: -1
    property int loadRightNote: -1
    property int shortcutsNote: -1
    readonly property bool isConsole: loadLeftNote !== -1 && loadRightNote !== -1
    property bool browseEncoderPressed: false
    property bool holdActionTriggered: false
    readonly property string focusPath: "/Qml/ControlFocus/"
    readonly property int channel: globalConfig.midiChannel
    // On players the deck configuration is in scope; a console's are inside its deck repeater.
    readonly property var deck: typeof deckConfig !== "undefined" ? deckConfig : null

    // "View": a hold opens or closes the menu, a tap does the first thing that applies.
    function viewHold() {
        holdActionTriggered = true
        var hasMainMenu = Props.string(Tessel.getProperty("/Configuration/HasMainMenu")) === "True"
        Props.invert(Tessel.getProperty(hasMainMenu ? "/GUI/ShowMainMenu" : "/GUI/ShowPreferences"))
    }
    function viewTap() {
        var layouts = Tessel.getProperty("/GUI/MainViewLayouts")
        if (Qt.inputMethod && Qt.inputMethod.visible)
            Qt.inputMethod.hide()
        else if (globalConfig.areDialogsOpen)
            Props.setState(Tessel.getProperty("/GUI/CloseDialogs"), true)
        else if (globalConfig.shift && layouts)
            layouts.translator.incValue(0, 1, 0, true)
        else
            Props.invert(globalConfig.pShowBrowseView)
    }
    Timer {
        id: viewTimer
        interval: globalConfig.holdTimeInterval
        repeat: false
        onTriggered: module.viewHold()
    }

    Action {
        objectName: "Back"
        channel: module.channel
        note: module.backNote
        enabled: !globalConfig.shift
        path: module.focusPath + "Back"
    }
    Action {
        objectName: "Forward"
        channel: module.channel
        note: module.fwdNote
        enabled: !globalConfig.shift
        path: module.focusPath + "Forward"
    }
    Loader {
        active: module.isConsole
        sourceComponent: Action {
            objectName: "Quantize"
            channel: module.channel
            note: module.fwdNote
            enabled: globalConfig.shift
            path: "/Engine/Master/QuantizeEnabled"
        }
    }
    ValueCCAssignment {
        objectName: "Browse Encoder (Turn)"
        channel: module.channel
        cc: module.browseEncoderTurnCC
        output: JogOutput {
            type: 0
            rangeMin: 0.0
            rangeMax: 63.0
            jogAcceleration: 1.0
            jogSensitivity: 1.0
            roundRobin: false
            target: PropertyTarget { path: module.focusPath + (globalConfig.shift ? "ShiftIndex" : "Index") }
        }
    }
    Action {
        objectName: "Browse Encoder (Push)"
        channel: module.channel
        note: module.browseEncoderPushNote
        path: module.focusPath + (globalConfig.shift ? "ShiftAction" : "Action")
    }
    ValueNoteAssignment {
        objectName: "View"
        channel: module.channel
        note: module.viewNote
        enabled: !globalConfig.showLoadProfileDialog
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (!assignmentEnabled)
                    return
                if (value > 0) {
                    module.holdActionTriggered = false
                    viewTimer.restart()
                } else {
                    viewTimer.stop()
                    if (!module.holdActionTriggered)
                        module.viewTap()
                }
            }
        }
    }
    Action {
        objectName: "Browse Encoder Local"
        channel: module.channel
        note: module.browseEncoderPushNote
        hold: true
        target: LocalTarget { targetObject: module; targetProperty: "browseEncoderPressed" }
    }
    Loader {
        active: module.shortcutsNote > 0
        sourceComponent: Item {
            ValueNoteAssignment {
                objectName: "Shortcuts"
                channel: module.channel
                note: module.shortcutsNote
                enabled: !globalConfig.showLoadProfileDialog
                output: QtObject {
                    function setValue(channel, value, assignmentEnabled, timestamp) {
                        if (assignmentEnabled && value > 0)
                            Props.invert(Tessel.getProperty("/GUI/ShowQuickPreferences"))
                    }
                }
            }
            ValueOutputAssignment {
                objectName: "Shortcuts LED"
                channel: module.channel
                midiIndex: module.shortcutsNote
                messageType: type.note
                minimum: 1
                path: "/GUI/ShowQuickPreferences"
            }
        }
    }
    // Players double the deck with two quick presses of the browse encoder.
    Loader {
        active: module.loadLeftNote === -1 && module.loadRightNote === -1
        sourceComponent: ValueNoteAssignment {
            id: helper
            property double lastPress: 0
            property double lastRelease: 0
            property double lastInstantDouble: 0
            objectName: "Browse Encoder Instant Double Helper"
            channel: module.channel
            note: module.browseEncoderPushNote
            enabled: !globalConfig.showBrowseView && !globalConfig.areDialogsOpen
            output: QtObject {
                function setValue(channel, value, assignmentEnabled, timestamp) {
                    if (!assignmentEnabled)
                        return
                    var now = Date.now()
                    if (value > 0) {
                        helper.lastPress = now
                        return
                    }
                    var deck = module.deck
                    if (deck && (deck.gridEdit || deck.showCueEdit))
                        return
                    if (now - helper.lastPress >= globalConfig.holdTimeInterval)
                        return
                    if (now - helper.lastRelease < 500 && now - helper.lastInstantDouble > 1000) {
                        if (deck)
                            Props.pulse(deck.pInstantDouble)
                        helper.lastInstantDouble = now
                        helper.lastRelease = 0
                    } else {
                        helper.lastRelease = now
                    }
                }
            }
        }
    }
    Loader {
        active: module.isConsole
        sourceComponent: Item {
            Repeater {
                model: [{ side: "Left", note: module.loadLeftNote }, { side: "Right", note: module.loadRightNote }]
                delegate: LoadButton {
                    side: modelData.side
                    note: modelData.note
                    channel: module.channel
                }
            }
        }
    }

    Repeater {
        model: [module.backNote, module.fwdNote, module.viewNote]
        delegate: ValueNoteAssignment {
            objectName: "Navigation Simple LED " + modelData
            channel: module.channel
            note: modelData
            initialValue: 0
            output: QtObject {
                function setValue(channel, value, assignmentEnabled, timestamp) {
                    if (device && device.sendSimpleColor)
                        device.sendSimpleColor(module.channel, modelData, value !== 0 ? 127 : 1)
                }
            }
            Component.onCompleted: output.setValue(module.channel, 0, true, 0)
        }
    }
    StatusLed {
        readonly property var pButtonFlashState:
            module.deck ? Tessel.getProperty(module.deck.activeDeckTrackPath + "ButtonFlashState") : null
        objectName: "Browse Encoder LED"
        channel: module.channel
        note: module.browseEncoderPushNote
        ledValue: module.browseEncoderPressed ? 127
                  : module.deck && module.deck.songLoading ? (Props.state(pButtonFlashState) ? 127 : 1) : 1
    }
}
