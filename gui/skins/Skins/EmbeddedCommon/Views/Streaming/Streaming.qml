import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The streaming services the browser can show. The player has none built in yet: the view says
// so, over the accounts it has kept from earlier logins.
Rectangle {
    id: view

    // The streaming providers' controller; null while the player has no service.
    property var providers: null
    readonly property bool hasService: providers !== null && providers !== undefined

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "streamingView"
    color: ids.background

    MouseArea { anchors.fill: parent }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: qsTr("Streaming")
    }
    Items.Button {
        objectName: "closeStreaming"
        anchors { right: parent.right; top: parent.top; margins: 16 }
        width: 140
        height: 60
        text: qsTr("CLOSE")
        onClicked: view.closeRequested()
    }
    StreamingNoSourceAvailableDialog {
        id: empty
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24; topMargin: 48 }
        visible: !view.hasService
    }
    StreamingAccountsPanel {
        anchors { left: parent.left; right: parent.right; top: empty.bottom; margins: 24; topMargin: 48 }
        accounts: Tessel.librarianController ? Tessel.librarianController.streamingAccountsController : null
    }
}
