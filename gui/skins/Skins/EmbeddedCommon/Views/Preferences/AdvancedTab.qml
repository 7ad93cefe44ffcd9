import QtQuick 2.12
import "../.."
import "Components"
import "../../../Common/StateNodes" as State

// What a DJ sets once: how the analysis works, the finer playing controls, and the way back
// to the factory preferences.
Column {
    id: advanced

    readonly property string analyzer: "/Client/Librarian/Analyzer/"
    readonly property string prefs: "/Client/Preferences/"
    readonly property string profile: "/Client/Preferences/Profile/Application/"

    objectName: "advancedTab"

    Headline { width: parent.width; text: qsTr("Analysis") }
    StringListTranslatorEntry {
        objectName: "bpmRangePreference"
        width: parent.width
        title: qsTr("BPM range")
        detail: qsTr("Where the analysis looks for the tempo")
        emptyText: qsTr("Default")
        path: profile + "BPMRange"
    }
    ValueEntry {
        objectName: "analysisMinTempo"
        width: parent.width
        title: qsTr("Lowest tempo")
        path: analyzer + "AnalysisRangeMinTempo"
        decreasePath: analyzer + "AnalysisRangeMinTempoDecrease"
        increasePath: analyzer + "AnalysisRangeMinTempoIncrease"
    }
    ValueEntry {
        objectName: "analysisMaxTempo"
        width: parent.width
        title: qsTr("Highest tempo")
        path: analyzer + "AnalysisRangeMaxTempo"
        decreasePath: analyzer + "AnalysisRangeMaxTempoDecrease"
        increasePath: analyzer + "AnalysisRangeMaxTempoIncrease"
    }
    StringListTranslatorEntry {
        objectName: "keyDetectionPreference"
        width: parent.width
        title: qsTr("Key detection")
        path: analyzer + "AnalysisKeyDetection"
    }
    StringListTranslatorEntry {
        objectName: "importKeysPreference"
        width: parent.width
        title: qsTr("Keys from file tags")
        path: analyzer + "ImportKeys"
    }

    Headline { width: parent.width; text: qsTr("Playing") }
    StringListTranslatorEntry {
        objectName: "resetSpeedOnLoadPreference"
        width: parent.width
        title: qsTr("Reset tempo on load")
        path: prefs + "ResetSpeedOnFileLoad"
    }
    StringListTranslatorEntry {
        objectName: "nudgeSensitivityPreference"
        width: parent.width
        title: qsTr("Nudge sensitivity")
        path: prefs + "NudgeSensitivity"
    }
    StringListTranslatorEntry {
        objectName: "scratchSensitivityPreference"
        width: parent.width
        title: qsTr("Scratch sensitivity")
        path: prefs + "ScratchSensivity"
    }
    // One brake time for the player, one per side or one per deck, as the player is built;
    // only the ones it has are looked up.
    State.QmlStateNode { id: brakePerLayer; path: "/Configuration/RampDownTimePerLayer" }
    State.QmlStateNode { id: brakePerDeck; path: "/Configuration/RampDownTimePerDeck" }
    ValueListEntry {
        objectName: "brakeTimePreference"
        width: parent.width
        title: qsTr("Brake time")
        detail: qsTr("How long a deck takes to stop")
        stepSize: 0.1
        values: brakePerLayer.text === "true"
                ? [{ label: qsTr("DECK 1"), path: prefs + "RampDownTime/Deck1" },
                   { label: qsTr("DECK 2"), path: prefs + "RampDownTime/Deck2" },
                   { label: qsTr("DECK 3"), path: prefs + "RampDownTime/Deck3" },
                   { label: qsTr("DECK 4"), path: prefs + "RampDownTime/Deck4" }]
                : brakePerDeck.text === "true"
                ? [{ label: qsTr("LEFT"), path: prefs + "RampDownTime/DeckLeft" },
                   { label: qsTr("RIGHT"), path: prefs + "RampDownTime/DeckRight" }]
                : [{ label: "", path: prefs + "RampDownTime" }]
    }
    StringListTranslatorEntry {
        objectName: "timestretchPreference"
        width: parent.width
        title: qsTr("Key lock quality")
        path: prefs + "TimestretchMode"
    }
    StringListTranslatorEntry {
        objectName: "syncButtonPreference"
        width: parent.width
        title: qsTr("Sync button")
        path: profile + "SyncButtonAction"
    }
    StringListTranslatorEntry {
        objectName: "pitchBendPreference"
        width: parent.width
        title: qsTr("Pitch bend buttons")
        path: profile + "PitchBendAction"
    }

    Headline { width: parent.width; text: qsTr("Preferences") }
    ResetPreferencesEntry {
        objectName: "resetPreferences"
        width: parent.width
    }

    // The program's log switches, one row per part; the player keeps them only when it was
    // started to (option "aaa"), else its logging rules file alone applies.
    Identifiers { id: ids }
    State.QmlStateNode { id: logCategories; path: "/Debug/children" }
    Headline { width: parent.width; text: qsTr("Log output") }
    Text {
        objectName: "logCategoriesEmpty"
        width: parent.width
        height: 56
        visible: logCategories.entries.length === 0
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 20
        text: qsTr("The log output is switched by the logging rules file: the player was not started with its log switches")
    }
    Repeater {
        model: logCategories.entries
        delegate: LogCategoryEntry {
            objectName: "logCategory" + index
            width: advanced.width
            category: modelData
        }
    }
}
