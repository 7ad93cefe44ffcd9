import QtQuick 2.12
import StateMap 1.0
import "../Items" as Items

// A controller's Forward button: the next focus area, round from the last to the first.
StateProperty {
    id: next

    signal moveRequested()

    name: "Forward"
    translatorType: 3

    Items.ActionTranslatorStateChangeNotifier {
        translator: next.translator
        onTriggered: next.moveRequested()
    }
}
