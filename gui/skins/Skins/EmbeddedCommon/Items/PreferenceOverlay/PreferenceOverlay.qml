import QtQuick 2.12

// A few preferences over the decks, in reach while a DJ plays: the decks dim behind a panel
// that holds the entries (the children) under a title and a close button.
Rectangle {
    id: overlay

    property string title
    default property alias entries: panel.entries

    signal closeRequested()

    color: "#99000000"

    // Touches beside the panel close it, and reach nothing behind it.
    MouseArea {
        anchors.fill: parent
        onClicked: overlay.closeRequested()
    }

    PreferenceOverlayLayout {
        id: panel
        objectName: overlay.objectName + "Panel"
        closeName: overlay.objectName + "Close"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 1040)
        height: Math.min(parent.height - 48, fullHeight)
        title: overlay.title
        onCloseRequested: overlay.closeRequested()
    }
}
