import QtQuick 2.12
import ".."

// A row's check box: it adds the row to the selection, or takes it out, without changing the
// row the load buttons take.
TrackListCheckbox {
    // The row's place in the list and whether it is selected now.
    property int rowIndex: -1
    property bool selected: false

    signal selectionToggled(int rowIndex)

    checked: selected
    onToggled: selectionToggled(rowIndex)
}
