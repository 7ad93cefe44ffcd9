import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "Controls" as Controls
import "Indicators" as Indicators
import "StatusBarRow" as Bar
import "../../../Common/StateNodes" as State

// The bar along the top: the source menu, the track browser, the effects and, on a player
// that records, the mix recording (lit while it records); quantize and continue with the
// lamps of what is on; the preferences and power.
Rectangle {
    id: statusBar

    property bool sourceMenuOpen: false
    property bool browseOpen: false
    property bool preferencesOpen: false
    property bool effectsOpen: false
    property bool recordingOpen: false

    signal sourceClicked()
    signal browseClicked()
    signal preferencesClicked()
    signal effectsClicked()
    signal powerClicked()
    signal recordingClicked()

    Identifiers { id: ids }
    Controls.StatusBarComponentSizes { id: sizes }

    color: ids.panel
    height: sizes.barHeight

    Bar.StatusBarRow {
        id: navigation
        anchors { left: parent.left; leftMargin: sizes.margin }
        Items.Button {
            objectName: "sourceButton"
            height: sizes.buttonHeight
            width: 150
            text: qsTr("SOURCE")
            lit: statusBar.sourceMenuOpen
            litColor: ids.selection
            onClicked: statusBar.sourceClicked()
        }
        Items.Button {
            objectName: "browseButton"
            height: sizes.buttonHeight
            width: 150
            text: qsTr("BROWSE")
            lit: statusBar.browseOpen
            litColor: ids.selection
            onClicked: statusBar.browseClicked()
        }
        Items.Button {
            objectName: "effectsButton"
            height: sizes.buttonHeight
            width: 80
            text: qsTr("FX")
            lit: statusBar.effectsOpen
            litColor: ids.selection
            onClicked: statusBar.effectsClicked()
        }
        Items.Button {
            objectName: "recordingButton"
            height: sizes.buttonHeight
            width: 80
            visible: Tessel.recordingViewController !== undefined && Tessel.recordingViewController !== null
            text: qsTr("REC")
            // Red while the mix is recorded, even with the view closed.
            lit: recorderActive.on || statusBar.recordingOpen
            litColor: recorderActive.on ? ids.warning : ids.selection
            onClicked: statusBar.recordingClicked()
            State.QmlStateNode { id: recorderActive; path: "/Engine/Mixer/Recorder/Active" }
        }
    }

    Bar.StatusBarRow {
        anchors { left: navigation.right; leftMargin: 2 * sizes.margin }
        Controls.QuantizeControl { objectName: "quantizeButton" }
        Controls.ContinueControl { objectName: "continueButton" }
        Indicators.TalkoverIndicator {
            objectName: "talkoverIndicator"
            anchors.verticalCenter: parent.verticalCenter
        }
        Indicators.TextIndicator {
            objectName: "masterTempo"
            anchors.verticalCenter: parent.verticalCenter
            path: "/Engine/Master/MasterTempo"
            caption: qsTr("MASTER")
        }
        Items.JobIndicator {
            objectName: "jobIndicator"
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Bar.StatusBarRow {
        anchors { right: parent.right; rightMargin: sizes.margin }
        Items.Button {
            objectName: "preferencesButton"
            height: sizes.buttonHeight
            text: qsTr("PREFERENCES")
            width: 180
            lit: statusBar.preferencesOpen
            litColor: ids.selection
            onClicked: statusBar.preferencesClicked()
        }
        Items.Button {
            objectName: "powerButton"
            height: sizes.buttonHeight
            width: 110
            text: qsTr("POWER")
            litColor: ids.warning
            onClicked: statusBar.powerClicked()
        }
    }
}
