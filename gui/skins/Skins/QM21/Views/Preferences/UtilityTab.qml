import QtQuick 2.12
import "../../../EmbeddedCommon"
import "../../../EmbeddedCommon/Views/Preferences/Components"
import "../../../Common/StateNodes" as State
import "../../../EmbeddedCommon/Views/Streaming/Preferences" as Streaming

// The player's housekeeping: the library's analysis and backup, how the screen looks, and what it is.
Column {
    id: utility

    readonly property string analyzer: "/Client/Librarian/Analyzer/"
    readonly property bool analysing: running.on
    readonly property int total: Math.round(tracksToAnalyze.unnormalized)
    readonly property int done: Math.round(analyzedCount.unnormalized)

    objectName: "utilityTab"

    Identifiers { id: ids }
    State.QmlStateNode { id: analyzeUnanalyzed; path: utility.analyzer + "AnalyzeUnanalyzed" }
    State.QmlStateNode { id: stopAnalysis; path: utility.analyzer + "StopAnalysis" }
    State.QmlStateNode { id: running; path: utility.analyzer + "AnalysisIsRunning" }
    State.QmlStateNode { id: tracksToAnalyze; path: utility.analyzer + "TracksToAnalyze" }
    State.QmlStateNode { id: analyzedCount; path: utility.analyzer + "AnalyzedTracksCount" }
    State.QmlStateNode { id: progress; path: utility.analyzer + "OverallAnalysisProgress" }
    State.QmlStateNode { id: trackName; path: utility.analyzer + "AnalyzedTrackName" }

    Headline { width: parent.width; text: qsTr("Analysis") }
    StringListTranslatorEntry {
        objectName: "autoAnalysisPreference"
        width: parent.width
        title: qsTr("Auto analysis")
        detail: qsTr("Tracks as they come into the library")
        path: "/Client/Preferences/AutoAnalysis"
    }
    Entry {
        id: analyseAll
        width: parent.width
        height: 96
        title: qsTr("Analyse the library")
        detail: qsTr("Every track without a tempo or key yet")

        Row {
            id: analysisButtons
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            spacing: 8
            EntryButton {
                objectName: "analyzeUnanalyzedButton"
                text: qsTr("ANALYSE")
                enabled: analyzeUnanalyzed.available && !utility.analysing
                onClicked: analyzeUnanalyzed.trigger()
            }
            EntryButton {
                objectName: "stopAnalysisButton"
                text: qsTr("STOP")
                enabled: stopAnalysis.available && utility.analysing
                onClicked: stopAnalysis.trigger()
            }
        }
        Column {
            anchors { left: analysisButtons.right; leftMargin: 24; right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 6
            Text {
                objectName: "analysisStatus"
                width: parent.width
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 20
                text: !running.available ? qsTr("The analysis is not available")
                      : utility.analysing ? qsTr("Analysing: %1 of %2 tracks done").arg(utility.done).arg(utility.total)
                      : qsTr("No analysis running")
            }
            Rectangle {
                objectName: "analysisProgress"
                width: parent.width
                height: 8
                radius: 4
                visible: utility.analysing
                color: ids.panel
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, progress.value))
                    height: parent.height
                    radius: parent.radius
                    color: ids.selection
                }
            }
            Text {
                objectName: "analysedTrackName"
                width: parent.width
                visible: utility.analysing && text.length > 0
                elide: Text.ElideMiddle
                color: ids.dimText
                font.pixelSize: 16
                text: trackName.text
            }
        }
    }

    Headline { width: parent.width; text: qsTr("Screen") }
    StringListTranslatorEntry {
        objectName: "skinPreference"
        width: parent.width
        title: qsTr("Skin")
        path: "/GUI/Skin/Select"
    }
    StringListTranslatorEntry {
        objectName: "schemePreference"
        width: parent.width
        title: qsTr("Colour scheme")
        path: "/GUI/Skin/Scheme/Select"
    }
    StringListTranslatorEntry {
        objectName: "ecoModePreference"
        width: parent.width
        title: qsTr("Eco mode")
        path: "/GUI/EcoMode"
    }
    SliderEntry {
        objectName: "brightnessPreference"
        width: parent.width
        title: qsTr("Screen brightness")
        path: "/Client/Preferences/ScreenBrightnessPluggedIn"
    }

    Headline { width: parent.width; text: qsTr("Library") }
    LibraryBackupEntry {
        objectName: "libraryBackup"
        width: parent.width
    }

    Headline { width: parent.width; text: qsTr("Preferences") }
    SavePreferences {
        objectName: "savePreferences"
        width: parent.width
    }

    // Wi-Fi and streaming: each opens its view over the preferences.
    property var wifiController: null
    signal wifiRequested()
    Headline { width: parent.width; text: qsTr("Network") }
    WiFiEntry {
        objectName: "wifiEntry"
        width: parent.width
        controller: utility.wifiController
        onOpenRequested: utility.wifiRequested()
    }
    Streaming.StreamingIntegrationEntry {
        objectName: "streamingEntry"
        width: parent.width
    }

    Headline { width: parent.width; text: qsTr("About") }
    ModelEntry {
        objectName: "modelEntry"
        width: parent.width
    }
    VersionEntry {
        objectName: "versionEntry"
        width: parent.width
    }
    RebootToUpdateEntry {
        objectName: "rebootToUpdate"
        width: parent.width
    }
    // The licences open over the preference pages.
    signal licensesRequested()
    LegalEntry {
        objectName: "legalEntry"
        width: parent.width
        onOpenRequested: utility.licensesRequested()
    }
}
