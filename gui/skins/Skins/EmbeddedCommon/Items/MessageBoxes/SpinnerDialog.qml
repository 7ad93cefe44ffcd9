import QtQuick 2.12
import ".." as Items

// Work of unknown length under way: the message and a spinner, and no button unless its owner
// gives one; it closes when the work ends.
CustomizableDialog {
    id: box

    Item {
        width: parent.width
        height: 64
        Items.Spinner {
            anchors.centerIn: parent
            width: 56
            height: 56
        }
    }
}
