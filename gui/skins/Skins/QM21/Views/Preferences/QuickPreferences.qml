import QtQuick 2.12
import "../../../EmbeddedCommon/Items/PreferenceOverlay"
import "../../../Common/StateNodes" as State
import "Components"

// The preferences a DJ reaches for mid-set, over the decks (the controller's shortcut button
// opens them).
PreferenceOverlay {
    id: quick

    readonly property string profile: "/Client/Preferences/Profile/Application/"

    objectName: "quickPreferences"
    title: qsTr("Quick preferences")

    PreferenceOverlayStringListEntry {
        objectName: "quickSyncMode"
        width: parent.width
        title: qsTr("Sync mode")
        path: profile + "SyncMode"
    }
    PreferenceOverlayStringListEntry {
        objectName: "quickSpeedRange"
        width: parent.width
        title: qsTr("Tempo range")
        path: profile + "DefaultSpeedRange"
    }
    PreferenceOverlayStringListEntry {
        objectName: "quickQuantize"
        width: parent.width
        title: qsTr("Quantize")
        path: profile + "QuantizeToGrid"
    }
    PreferenceOverlayStringListEntry {
        objectName: "quickLoopSize"
        width: parent.width
        title: qsTr("Auto loop size")
        path: profile + "DefaultLoopSize"
    }
    PreferenceOverlayStringListEntry {
        objectName: "quickKeyNotation"
        width: parent.width
        title: qsTr("Key notation")
        path: profile + "KeyDisplayMode"
    }
    PreferenceOverlayValueEntry {
        objectName: "quickTrackEndWarning"
        width: parent.width
        title: qsTr("Track end warning")
        path: profile + "TrackEndWarningTime"
        decreasePath: profile + "DecrementTrackEndWarningTime"
        increasePath: profile + "IncrementTrackEndWarningTime"
    }
    QuickWheelEntry {
        objectName: "quickJogWheel"
        width: parent.width
    }
    // The way on to every preference, in place of the quick ones.
    State.QmlStateNode { id: showPreferences; path: "/GUI/ShowPreferences" }
    PreferenceOverlayButtonEntry {
        objectName: "quickAllPreferences"
        width: parent.width
        title: qsTr("All preferences")
        buttonText: qsTr("OPEN")
        onClicked: {
            quick.closeRequested()
            showPreferences.set(true)
        }
    }
}
