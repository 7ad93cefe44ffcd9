import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../Items/MessageBoxes" as MessageBoxes
import "Components"

// The preference pages: a tab per page along the top, the chosen page below, scrolled when it
// is longer than the screen. The skin gives its own Utility and Preferences pages; Advance and
// Debug are common to every skin. The dialogs a page opens (the colour wheel, the licences)
// cover the pages, not only the scrolled page.
Rectangle {
    id: preferences

    signal closeRequested()

    property Component utilityTab: null
    property Component preferencesTab: null
    property Component advancedTab: Component { AdvancedTab {} }
    property Component debugTab: Component { DebugTab {} }

    readonly property string utilityName: typeof PreferencesTabUtility !== "undefined" ? PreferencesTabUtility : "Utility"
    readonly property string preferencesName: typeof PreferencesTabPreferences !== "undefined" ? PreferencesTabPreferences : "Preferences"
    readonly property string advanceName: typeof PreferencesTabAdvance !== "undefined" ? PreferencesTabAdvance : "Advance"
    readonly property string debugName: typeof PreferencesTabDebug !== "undefined" ? PreferencesTabDebug : "Debug"
    readonly property var tabs: [
        { name: utilityName, page: utilityTab },
        { name: preferencesName, page: preferencesTab },
        { name: advanceName, page: advancedTab },
        { name: debugName, page: debugTab }
    ].filter(function(tab) { return tab.page !== null })
    property string currentTab: preferencesName

    function pageOf(name) {
        for (var i = 0; i < tabs.length; ++i) {
            if (tabs[i].name === name)
                return tabs[i].page
        }
        return tabs.length > 0 ? tabs[0].page : null
    }

    Identifiers { id: ids }

    objectName: "preferences"
    color: ids.background
    // The DJ's everyday page comes first each time the pages open; no dialog stays open.
    onVisibleChanged: {
        if (visible)
            currentTab = preferencesName
        colorWheel.open = false
        licences.open = false
    }

    Text {
        id: title
        anchors { left: parent.left; leftMargin: 24; verticalCenter: bar.verticalCenter }
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: qsTr("Preferences")
    }

    Row {
        id: bar
        anchors { left: title.right; leftMargin: 32; top: parent.top; topMargin: 12 }
        spacing: 8
        Repeater {
            model: preferences.tabs
            delegate: Items.TextButton {
                objectName: "preferencesTab" + modelData.name
                width: 180
                height: 56
                fontSize: 20
                text: modelData.name.toUpperCase()
                lit: preferences.currentTab === modelData.name
                litColor: ids.selection
                onClicked: preferences.currentTab = modelData.name
            }
        }
    }

    Items.Button {
        objectName: "closePreferences"
        anchors { right: parent.right; rightMargin: 24; verticalCenter: bar.verticalCenter }
        height: 56
        text: qsTr("CLOSE")
        onClicked: preferences.closeRequested()
    }

    Rectangle {
        id: divider
        anchors { left: parent.left; right: parent.right; top: bar.bottom; topMargin: 12 }
        height: 2
        color: ids.panel
    }

    Flickable {
        id: page
        objectName: "preferencesPage"
        anchors { left: parent.left; right: parent.right; top: divider.bottom; bottom: parent.bottom
                  leftMargin: 24; rightMargin: 24 }
        clip: true
        contentWidth: width
        contentHeight: pageLoader.height + 24
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: pageLoader
            width: page.width
            sourceComponent: preferences.pageOf(preferences.currentTab)
            // A new page starts at its top.
            onLoaded: page.contentY = 0
        }
    }

    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onColorWheelRequested(player, layer) {
            colorWheel.edit(player, layer)
        }
        function onLicensesRequested() {
            licences.show()
        }
    }

    ColorWheelDialog {
        id: colorWheel
        objectName: "colorWheelDialog"
        anchors.fill: parent
    }

    Rectangle {
        id: licences

        property bool open: false

        function show() {
            open = true
            if (licencesBox.open !== undefined)
                licencesBox.open = true
        }

        objectName: "licencesOverlay"
        anchors.fill: parent
        visible: open
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: licences.open = false
        }
        MessageBoxes.LicensesBoxDialog {
            id: licencesBox
            anchors.centerIn: parent
        }
        Connections {
            target: licencesBox
            ignoreUnknownSignals: true
            function onAcknowledged() {
                licences.open = false
            }
            function onCloseRequested() {
                licences.open = false
            }
            function onOpenChanged() {
                if (!licencesBox.open)
                    licences.open = false
            }
        }
    }
}
