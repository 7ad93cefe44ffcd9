import QtQuick 2.12
import "../../Preferences/Components"
import "../../../../Common/StateNodes" as State

// The Utility tab's way to the streaming view.
Entry {
    State.QmlStateNode { id: showStreaming; path: "/GUI/ShowStreamingView" }

    title: qsTr("Streaming")
    detail: qsTr("No service on this player yet")

    EntryButton {
        objectName: "streamingEntryButton"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: qsTr("SERVICES")
        enabled: showStreaming.available
        onClicked: showStreaming.set(true)
    }
}
