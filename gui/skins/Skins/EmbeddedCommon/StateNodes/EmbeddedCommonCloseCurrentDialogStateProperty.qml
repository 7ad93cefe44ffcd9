import QtQuick 2.12
import StateMap 1.0
import "../../Common/Items" as Items

// Closes the dialog on top (a controller's button, the Escape key), leaving the ones under it.
StateProperty {
    id: closeCurrent

    signal closeRequested()

    name: "CloseCurrentDialog"
    translatorType: 3

    Items.ActionTranslatorStateChangeNotifier {
        translator: closeCurrent.translator
        onTriggered: closeCurrent.closeRequested()
    }
}
