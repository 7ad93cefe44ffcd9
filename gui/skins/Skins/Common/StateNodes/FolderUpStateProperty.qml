import QtQuick 2.12
import StateMap 1.0
import "../Items" as Items

// A controller's Back button: one level up in the focused area (the folder above, the lists
// beside the tracks).
StateProperty {
    id: folderUp

    signal folderUpRequested()

    name: "Back"
    translatorType: 3

    Items.ActionTranslatorStateChangeNotifier {
        translator: folderUp.translator
        onTriggered: folderUp.folderUpRequested()
    }
}
