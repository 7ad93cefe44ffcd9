import QtQuick 2.12
import "../../../../Common/StateNodes" as State

// One preference with a few named choices (a list or an on/off value): its title and a button
// per choice, the chosen one lit.
StringListEntry {
    property alias path: preference.path

    State.QmlStateNode { id: preference }

    choices: preference.entries
    currentIndex: preference.index
    enabled: preference.available && preference.entries.length > 0 && preference.editable
    onChosen: preference.select(index)
}
