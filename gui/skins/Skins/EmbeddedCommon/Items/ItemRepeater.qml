import QtQuick 2.12

// One item per entry of a model, one under the other; the column is as high as they are.
Column {
    id: column

    property alias model: repeater.model
    property alias delegate: repeater.delegate
    readonly property alias count: repeater.count

    function itemAt(index) {
        return repeater.itemAt(index)
    }

    Repeater { id: repeater }
}
