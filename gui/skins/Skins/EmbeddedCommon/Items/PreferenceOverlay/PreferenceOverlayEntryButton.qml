import QtQuick 2.12
import "../../Views/Preferences/Components"

// The button of an overlay row: the preference pages' row button, a little lower so that the
// rows stay close together over the decks.
EntryButton {
    height: 52
}
