import QtQuick 2.12
import "../.."
import "../Common/DeviceList"

// The pop-up that picks the browser's source; choosing one closes it and opens the browser.
Rectangle {
    id: menu

    // The browser-source controller and the navigation over it; without them the menu lists
    // the devices.
    property var sources: null
    property var navigation: null

    signal sourceChosen(string path)
    signal closeRequested()
    signal streamingRequested()

    Identifiers { id: ids }

    objectName: "quickBrowserSourceMenu"
    color: ids.panel
    border.color: ids.selection
    border.width: 2
    radius: 8

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 20 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Choose a source")
    }
    Text {
        objectName: "closeSourceMenu"
        anchors { right: parent.right; top: parent.top; margins: 20 }
        color: ids.dimText
        font.pixelSize: 26
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: menu.closeRequested()
        }
    }
    // The streaming services come before the drives; their view says which the player has.
    Delegate {
        id: streaming
        objectName: "streamingSource"
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 20 }
        name: qsTr("Streaming")
        onChosen: menu.streamingRequested()
    }
    // The library's browser sources where it has them (a player), the bare device list
    // otherwise.
    Loader {
        id: list
        anchors { left: parent.left; right: parent.right; top: streaming.bottom; bottom: parent.bottom; margins: 20 }
        sourceComponent: menu.sources ? browserSources : deviceList
    }
    Component {
        id: browserSources
        BrowserSources {
            sources: menu.sources
            navigation: menu.navigation
            onSourceChosen: menu.sourceChosen(identifier)
        }
    }
    Component {
        id: deviceList
        DeviceList {
            onSourceChosen: menu.sourceChosen(path)
        }
    }
}
