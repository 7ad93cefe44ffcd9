import QtQuick 2.12
import "../../../EmbeddedCommon/Views/Preferences/Components"
import "Components"

// The preferences a DJ changes between sets: how decks play, sync and loop, and how the
// browser filters and names keys, and the colours of the decks.
Column {
    id: tab

    readonly property string profile: "/Client/Preferences/Profile/Application/"

    // The preference pages open the colour wheel over themselves.
    signal colorWheelRequested(int player, string layer)

    objectName: "preferencesTab"
    spacing: 0

    StringListTranslatorEntry {
        objectName: "syncModePreference"
        width: parent.width
        title: qsTr("Sync mode")
        path: profile + "SyncMode"
    }
    StringListTranslatorEntry {
        objectName: "speedRangePreference"
        width: parent.width
        title: qsTr("Tempo range")
        path: profile + "DefaultSpeedRange"
    }
    FilteredStringListTranslatorEntry {
        objectName: "availableSpeedRanges"
        width: parent.width
        title: qsTr("Tempo ranges")
        detail: qsTr("The ranges a deck switches between")
        path: "/Client/Preferences/AvailableSpeedRanges"
    }
    StringListTranslatorEntry {
        objectName: "quantizePreference"
        width: parent.width
        title: qsTr("Quantize")
        path: profile + "QuantizeToGrid"
    }
    StringListTranslatorEntry {
        objectName: "loopSizePreference"
        width: parent.width
        title: qsTr("Auto loop size")
        path: profile + "DefaultLoopSize"
    }
    // How the browser's BPM and Key filter boxes widen a pick, and how keys are named.
    StringListTranslatorEntry {
        objectName: "bpmTolerancePreference"
        width: parent.width
        title: qsTr("BPM filter tolerance")
        path: profile + "BpmTolerance"
    }
    StringListTranslatorEntry {
        objectName: "keyCompatibilityPreference"
        width: parent.width
        title: qsTr("Key filter")
        path: profile + "KeyCompatibility"
    }
    StringListTranslatorEntry {
        objectName: "keyNotationPreference"
        width: parent.width
        title: qsTr("Key notation")
        path: profile + "KeyDisplayMode"
    }
    StringListTranslatorEntry {
        objectName: "colorizeKeyPreference"
        width: parent.width
        title: qsTr("Key colours")
        path: profile + "ColorizeKey"
    }
    TrackPreviewEntry {
        objectName: "trackPreviewEntry"
        width: parent.width
    }
    StringListTranslatorEntry {
        objectName: "playbackPositionPreference"
        width: parent.width
        title: qsTr("Load at")
        path: profile + "DefaultPlayBackPosition"
    }
    StringListTranslatorEntry {
        objectName: "lockPlayingDeckPreference"
        width: parent.width
        title: qsTr("Lock playing deck")
        path: profile + "LockPlayingDeck"
    }
    StringListTranslatorEntry {
        objectName: "needleLockPreference"
        width: parent.width
        title: qsTr("Needle lock")
        path: profile + "NeedleLock"
    }
    StringListTranslatorEntry {
        objectName: "loopOutPreference"
        width: parent.width
        title: qsTr("Loop out")
        path: profile + "LoopOutMode"
    }
    StringListTranslatorEntry {
        objectName: "cueToLoopInPreference"
        width: parent.width
        title: qsTr("Cue to loop in")
        path: profile + "CueToLoopIn"
    }
    StringListTranslatorEntry {
        objectName: "hotCueBehaviourPreference"
        width: parent.width
        title: qsTr("Hot cues while paused")
        path: profile + "PausedHotCueBehaviour"
    }
    StringListTranslatorEntry {
        objectName: "timeDisplayPreference"
        width: parent.width
        title: qsTr("Time display")
        path: profile + "TimeDisplayMode"
    }
    ValueEntry {
        objectName: "trackEndWarningPreference"
        width: parent.width
        title: qsTr("Track end warning")
        path: profile + "TrackEndWarningTime"
        decreasePath: profile + "DecrementTrackEndWarningTime"
        increasePath: profile + "IncrementTrackEndWarningTime"
    }
    StringListTranslatorEntry {
        objectName: "displayFileNamePreference"
        width: parent.width
        title: qsTr("Track names")
        path: profile + "DisplayFileName"
    }
    StringListTranslatorEntry {
        objectName: "platterModePreference"
        width: parent.width
        title: qsTr("Platter")
        path: profile + "PlatterMode"
    }
    PlayerColorSelectEntry {
        objectName: "playerColors"
        width: parent.width
        onColorRequested: tab.colorWheelRequested(player, layer)
    }
}
