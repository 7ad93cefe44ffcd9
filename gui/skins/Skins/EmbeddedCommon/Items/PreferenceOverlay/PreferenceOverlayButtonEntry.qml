import QtQuick 2.12

// An overlay row with one action: its title and a button.
PreferenceOverlayEntry {
    id: entry

    property alias buttonText: button.text

    signal clicked()

    PreferenceOverlayEntryButton {
        id: button
        objectName: entry.objectName + "Button"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        onClicked: entry.clicked()
    }
}
