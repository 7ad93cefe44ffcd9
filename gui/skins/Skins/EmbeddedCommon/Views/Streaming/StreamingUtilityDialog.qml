import QtQuick 2.12

// The account actions of the active service, over the streaming view; the controller opens
// and closes it.
StreamingDialog {
    id: dialog

    property var providers: null
    property string providerName

    function open(name) {
        providerName = name
        visible = true
    }

    objectName: "streamingUtilityDialog"
    title: providerName.length > 0 ? providerName : qsTr("Streaming account")
    closeName: "closeStreamingUtility"
    panelHeight: 280
    onCloseRequested: visible = false

    Connections {
        target: dialog.providers ? dialog.providers : null
        ignoreUnknownSignals: true
        function onShowUtility(providerName) { dialog.open(providerName) }
        function onHideUtility() { dialog.visible = false }
        function onLoggedOut(accountLabel) { dialog.visible = false }
    }

    StreamingUtility {
        anchors.fill: parent
        providers: dialog.providers
        providerName: dialog.providerName
    }
}
