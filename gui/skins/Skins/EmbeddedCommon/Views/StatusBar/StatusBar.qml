import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The bar along the top: the source menu, the track browser, the effects, the preferences and
// power.
Rectangle {
    id: statusBar

    property bool sourceMenuOpen: false
    property bool browseOpen: false
    property bool preferencesOpen: false
    property bool effectsOpen: false

    signal sourceClicked()
    signal browseClicked()
    signal preferencesClicked()
    signal effectsClicked()
    signal powerClicked()

    Identifiers { id: ids }

    color: ids.panel
    height: 72

    Row {
        anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 8 }
        spacing: 8
        Items.Button {
            objectName: "sourceButton"
            height: 56
            text: qsTr("SOURCE")
            lit: statusBar.sourceMenuOpen
            litColor: ids.selection
            onClicked: statusBar.sourceClicked()
        }
        Items.Button {
            objectName: "browseButton"
            height: 56
            text: qsTr("BROWSE")
            lit: statusBar.browseOpen
            litColor: ids.selection
            onClicked: statusBar.browseClicked()
        }
        Items.Button {
            objectName: "effectsButton"
            height: 56
            width: 100
            text: qsTr("FX")
            lit: statusBar.effectsOpen
            litColor: ids.selection
            onClicked: statusBar.effectsClicked()
        }
    }

    Row {
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 8 }
        spacing: 8
        Items.Button {
            objectName: "preferencesButton"
            height: 56
            text: qsTr("PREFERENCES")
            width: 200
            lit: statusBar.preferencesOpen
            litColor: ids.selection
            onClicked: statusBar.preferencesClicked()
        }
        Items.Button {
            objectName: "powerButton"
            height: 56
            width: 120
            text: qsTr("POWER")
            litColor: ids.warning
            onClicked: statusBar.powerClicked()
        }
    }
}
