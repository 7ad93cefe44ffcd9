import QtQuick 2.12

// Asks before every track leaves the playlist shown; the tracks stay
// in the library. CLEAR empties the list through the collection controller.
MainLayerBlur {
    id: layer

    property string listName: ""
    readonly property var collection: Tessel.librarianController ? Tessel.librarianController.collectionController : null

    onOutsideTapped: open = false

    CustomizableDialog {
        objectName: "clearTrackListMessageBox"
        anchors.centerIn: parent
        open: layer.open
        closesOnButton: false
        warning: true
        title: qsTr("Clear \"%1\"?").arg(layer.listName)
        message: qsTr("Every track leaves this list. The tracks stay in the library.")
        buttons: [{ name: "Cancel", text: qsTr("CANCEL") }, { name: "Clear", text: qsTr("CLEAR"), lit: true }]
        onButtonClicked: {
            layer.open = false
            if (name === "Clear" && layer.collection)
                layer.collection.clearDisplayedPlaylist()
        }
    }
}
