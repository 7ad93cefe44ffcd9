import QtQuick 2.12

// The player's streaming services, over the streaming view: which one the browser shows, and
// the way to add an account to one.
StreamingDialog {
    id: dialog

    property var providers: null

    objectName: "streamingUtilitySelectorDialog"
    title: qsTr("Streaming services")
    closeName: "closeStreamingSelector"
    onCloseRequested: visible = false

    StreamingUtilitySelector {
        anchors.fill: parent
        providers: dialog.providers
        onChosen: dialog.visible = false
    }
}
