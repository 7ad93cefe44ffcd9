import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "Components"

// The preferences a DJ changes on stage: how decks sync, eco mode, the skin and its colours.
Rectangle {
    id: preferences

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "preferences"
    color: ids.background

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: qsTr("Preferences")
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24 }
        spacing: 8

        StringListTranslatorEntry {
            objectName: "syncModePreference"
            width: parent.width
            title: qsTr("Sync mode")
            path: "/Client/Preferences/Profile/Application/SyncMode"
        }
        StringListTranslatorEntry {
            objectName: "ecoModePreference"
            width: parent.width
            title: qsTr("Eco mode")
            path: "/GUI/EcoMode"
        }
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
        // How the browser's BPM and Key filter boxes widen a pick, and how keys are named.
        StringListTranslatorEntry {
            objectName: "bpmTolerancePreference"
            width: parent.width
            height: 72
            title: qsTr("BPM filter tolerance")
            path: "/Client/Preferences/Profile/Application/BpmTolerance"
        }
        StringListTranslatorEntry {
            objectName: "keyCompatibilityPreference"
            width: parent.width
            height: 72
            title: qsTr("Key filter")
            path: "/Client/Preferences/Profile/Application/KeyCompatibility"
        }
        StringListTranslatorEntry {
            objectName: "keyNotationPreference"
            width: parent.width
            height: 72
            title: qsTr("Key notation")
            path: "/Client/Preferences/Profile/Application/KeyDisplayMode"
        }
    }

    // The debug information over the entries, until the preferences are cut into tabs.
    property bool debugShown: false
    DebugTab {
        anchors.fill: parent
        visible: preferences.debugShown
    }
    Items.Button {
        objectName: "debugTabButton"
        anchors { left: parent.left; bottom: parent.bottom; margins: 24 }
        text: qsTr("DEBUG")
        lit: preferences.debugShown
        onClicked: preferences.debugShown = !preferences.debugShown
    }

    Items.Button {
        objectName: "closePreferences"
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        text: qsTr("CLOSE")
        onClicked: preferences.closeRequested()
    }
}
